// The pauses of one sequence (a macro play, a shortcut): each pause ends at
// a deadline counted from the end of the previous one, so the small
// overshoot of every wait is taken off the next pause instead of adding up
// over a long macro.
//
// Not shared: one Pacer per sequence, on the thread that plays it.
#pragma once

#include <atomic>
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
    // Late by more than this (the thread was not scheduled), a sequence
    // starts a new schedule rather than shortening later pauses to catch up.
    // Less is caught up: timers that wake a few milliseconds late (Wine's
    // do) must not push every later event back.
    static constexpr std::chrono::microseconds kMaxCatchUp{10000};

    // An abandonable pacer waits in slices of at most this, so that a long
    // pause ends soon after its flag is raised.
    static constexpr std::uint32_t kAbandonCheckMs = 250;

    Pacer() noexcept;  // platform::monotonicNow and platform::sleepMs
    // A sequence to be given up once abandon is non-zero: its pauses end
    // early and Abandoned() tells its player to send nothing more.
    explicit Pacer(const std::atomic<std::uint32_t>& abandon) noexcept;
    explicit Pacer(Hooks hooks, const std::atomic<std::uint32_t>* abandon = nullptr) noexcept
        : hooks_(hooks), abandon_(abandon) {}

    // Waits until ms milliseconds after the end of the previous pause (or
    // after now, for the first one). 0 does not wait.
    void Pause(std::uint32_t ms);

    bool Abandoned() const noexcept { return abandon_ != nullptr && abandon_->load() != 0; }

  private:
    Hooks hooks_;
    const std::atomic<std::uint32_t>* abandon_ = nullptr;
    Clock::time_point deadline_{};
    bool scheduled_ = false;
};

}  // namespace engine
