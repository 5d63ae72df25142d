#include "engine/pacer.h"

#include <algorithm>

namespace engine {

namespace {

// The platform's clock: a simulated sleep moves it as it moves time.
Pacer::Clock::time_point PlatformNow() {
    return platform::monotonicNow();
}

constexpr Pacer::Hooks kPlatformHooks{&PlatformNow, &platform::timerWait,
                                      &platform::yieldProcessor};

// Each thread learns its own timer: the worker's wakes are not the window
// thread's (priority, load). Trivially destructible, so no thread-exit work.
thread_local WakeLateness t_wakeLateness;

}  // namespace

Pacer::Pacer() noexcept
    : hooks_(kPlatformHooks),
      lateness_(&t_wakeLateness),
      deadline_(PlatformNow()),
      onPlatform_(true) {}

Pacer::Pacer(const std::atomic<std::uint32_t>& abandon) noexcept
    : hooks_(kPlatformHooks),
      lateness_(&t_wakeLateness),
      abandon_(&abandon),
      deadline_(PlatformNow()),
      onPlatform_(true) {}

// The timer wakes late by up to the margin it has lately needed (a high
// percentile of this thread's recent wakes), so it is set for the deadline
// less that margin and the rest is waited out on the clock, yielding the
// processor. A wake that comes early anyway is set again. The margin is
// bounded by the sequence's yield credit (1/kPausePerSpin of the time it has
// paused, less what it has yielded) and by kMaxMargin: where the timer is
// later than the credit allows (an ordinary timer's tick, a loaded machine),
// pauses end late rather than the yielding costing more. A steady lateness
// costs no yielding at all once learned: the timer then wakes on time.
void Pacer::Pause(std::uint32_t ms) {
    using std::chrono::microseconds;
    if (ms == 0) {
        return;
    }
    Clock::time_point now = hooks_.now();
    if (now - deadline_ > kMaxCatchUp) {
        deadline_ = now;
    }
    deadline_ += std::chrono::milliseconds(ms);
    if (onPlatform_ && !fineResolution_ && !platform::highResolutionTimer()) {
        fineResolution_ = platform::raiseTimerResolution();
    }
    spinCredit_ =
        std::min(spinCredit_ + microseconds{static_cast<std::int64_t>(ms) * 1000 / kPausePerSpin},
                 kMaxMargin);
    const microseconds slice{static_cast<std::int64_t>(kAbandonCheckMs) * 1000};
    for (;;) {
        if (Abandoned()) {
            return;
        }
        const microseconds margin =
            std::max(microseconds{0}, std::min(lateness_->Margin(), spinCredit_));
        const auto left = std::chrono::duration_cast<microseconds>(deadline_ - now);
        if (left <= margin) {
            break;
        }
        const microseconds wait =
            abandon_ != nullptr ? std::min(left - margin, slice) : left - margin;
        hooks_.timerWait(wait);
        const Clock::time_point woke = hooks_.now();
        lateness_->Observe(std::chrono::duration_cast<microseconds>(woke - (now + wait)));
        now = woke;
    }
    const Clock::time_point spinFrom = now;
    while (now < deadline_ && !Abandoned()) {
        hooks_.yield();
        now = hooks_.now();
    }
    spinCredit_ -= std::chrono::duration_cast<microseconds>(now - spinFrom);
}

}  // namespace engine
