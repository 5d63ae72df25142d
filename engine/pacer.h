// The pauses of one sequence (a macro play, a shortcut, a held key): each
// pause ends at a deadline counted from the end of the previous one, so the
// small overshoot of every wait is taken off the next pause instead of
// adding up over a long macro.
//
// Not shared: one Pacer per sequence, on the thread that plays it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/wake_lateness.h"
#include "platform/threads.h"

namespace engine {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;
    // The clock, the timer and the yield; tests put in their own.
    struct Hooks {
        Clock::time_point (*now)();
        void (*timerWait)(std::chrono::microseconds span);  // may wake late, or early
        void (*yield)();
    };
    // Late by more than this (the thread was not scheduled), a sequence
    // starts a new schedule rather than shortening later pauses to catch up.
    // Less is caught up: timers that wake a few milliseconds late (Wine's
    // do) must not push every later event back.
    static constexpr std::chrono::microseconds kMaxCatchUp{10000};

    // An abandonable pacer waits in slices of at most this, so that a long
    // pause ends soon after its flag is raised.
    static constexpr std::uint32_t kAbandonCheckMs = 250;

    // What a sequence may spend yielding before its deadlines: 1/40 of the
    // time it pauses, so that pacing costs at most 2.5 % of a core; and no
    // pause more than kMaxMargin (a timer later than that is a stalled
    // thread, not a timer to learn).
    static constexpr std::int64_t kPausePerSpin = 40;
    static constexpr std::chrono::microseconds kMaxMargin{4000};

    // On the platform: its clock and timer, the calling thread's lateness.
    Pacer() noexcept;
    // A sequence to be given up once abandon is non-zero: its pauses end
    // early and Abandoned() tells its player to send nothing more.
    explicit Pacer(const std::atomic<std::uint32_t>& abandon) noexcept;
    Pacer(Hooks hooks, WakeLateness& lateness,
          const std::atomic<std::uint32_t>* abandon = nullptr) noexcept
        : hooks_(hooks), lateness_(&lateness), abandon_(abandon), deadline_(hooks.now()) {}

    // Waits until ms milliseconds after the end of the previous pause (or
    // after the pacer was made, for the first one: a sequence starts with a
    // key event, whose sending must not lengthen its first gap). 0 does not
    // wait.
    void Pause(std::uint32_t ms);

    bool Abandoned() const noexcept { return abandon_ != nullptr && abandon_->load() != 0; }

  private:
    Hooks hooks_;
    WakeLateness* lateness_;
    const std::atomic<std::uint32_t>* abandon_ = nullptr;
    Clock::time_point deadline_;
    // Yielding this sequence may still do: each pause adds its share, each
    // yield spends what it took (a yield that overran leaves a debt).
    std::chrono::microseconds spinCredit_{0};
    bool onPlatform_ = false;
    // Held from the first pause to the end of the sequence where the timer
    // is not high-resolution; an idle agent holds none.
    platform::FineTimerResolution fineResolution_;
};

}  // namespace engine
