#include "engine/pacer.h"

#include "platform/threads.h"

namespace engine {

namespace {

// The platform's clock: a simulated sleep moves it as it moves time.
Pacer::Clock::time_point PlatformNow() {
    return platform::monotonicNow();
}
void PlatformSleep(std::uint32_t ms) {
    platform::sleepMs(ms);
}

}  // namespace

Pacer::Pacer() noexcept : hooks_{&PlatformNow, &PlatformSleep} {}

Pacer::Pacer(const std::atomic<std::uint32_t>& abandon) noexcept
    : hooks_{&PlatformNow, &PlatformSleep}, abandon_(&abandon) {}

void Pacer::Pause(std::uint32_t ms) {
    if (ms == 0) {
        return;
    }
    Clock::time_point now = hooks_.now();
    if (!scheduled_ || now - deadline_ > kMaxCatchUp) {
        deadline_ = now;
    }
    scheduled_ = true;
    deadline_ += std::chrono::milliseconds(ms);
    for (;;) {
        const auto remainingUs =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now).count();
        // The wait takes whole milliseconds: round to the nearest, so the
        // error stays within half a millisecond plus the wait's own
        // overshoot. A sliced wait reckons every slice from the deadline,
        // so the slices' overshoots do not add up.
        const auto waitMs = (remainingUs + 500) / 1000;
        if (waitMs <= 0 || Abandoned()) {
            return;
        }
        if (abandon_ == nullptr || waitMs <= kAbandonCheckMs) {
            hooks_.sleep(static_cast<std::uint32_t>(waitMs));
            return;
        }
        hooks_.sleep(kAbandonCheckMs);
        now = hooks_.now();
    }
}

}  // namespace engine
