// The pauses of one sequence (a macro play, a shortcut): each pause ends at
// a deadline counted from the end of the previous one, so the overshoot of
// every wait is taken off the following pauses instead of adding up over a
// long macro or a series of plays. No pause is shortened below half its
// length for that: keys never come closer than half the delay asked for.
//
// Not shared: one Pacer per sequence, on the thread that plays it.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;
    // The clock and the wait; tests put in their own to control both.
    struct Hooks {
        Clock::time_point (*now)();
        void (*sleep)(std::uint32_t ms);
    };
    // Late by more than this (the thread was held up for long), a sequence
    // starts a new schedule rather than hurrying through many pauses to
    // catch up. Less is caught up: waits that end a few milliseconds late
    // (Wine's timers do, and any thread on a busy machine) must not push
    // every later event back.
    static constexpr std::chrono::microseconds kMaxCatchUp{100000};

    Pacer() noexcept;  // steady_clock and platform::sleepMs
    explicit Pacer(Hooks hooks) noexcept : hooks_(hooks) {}

    // Waits until ms milliseconds after the end of the previous pause (or
    // after now, for the first one). 0 does not wait.
    void Pause(std::uint32_t ms);

  private:
    Hooks hooks_;
    Clock::time_point deadline_{};
    bool scheduled_ = false;
};

}  // namespace engine
