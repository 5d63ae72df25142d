// How late this thread's timer wakes: the last kWakes wakes, each as late as
// it came after the time it was set for (an early one counts as on time).
// A pacer wakes this much before a deadline and spends the rest precisely.
//
// Not shared: one per thread.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace engine {

class WakeLateness {
  public:
    static constexpr std::size_t kWakes = 64;
    // Wakes later than all but this many of the last kWakes are left out:
    // the margin is the 98th percentile, so a rare stall (the thread not
    // scheduled) costs that one pause, not the spin of every later one.
    static constexpr std::size_t kIgnoredLatest = 1;

    void Observe(std::chrono::microseconds late) {
        const auto us = std::clamp<std::int64_t>(late.count(), 0, kMaxUs);
        wakes_[next_] = static_cast<std::int32_t>(us);
        next_ = (next_ + 1) % kWakes;
        count_ = std::min(count_ + 1, kWakes);
    }

    // None until a wake was seen. Every pause asks, so this is one pass
    // over the wakes rather than a sort.
    std::chrono::microseconds Margin() const {
        static_assert(kIgnoredLatest == 1, "the pass keeps the latest and the one below it");
        std::int32_t latest = 0;
        std::int32_t below = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::int32_t wake = wakes_[i];
            if (wake > latest) {
                below = latest;
                latest = wake;
            } else if (wake > below) {
                below = wake;
            }
        }
        return std::chrono::microseconds(count_ > 1 ? below : latest);
    }

  private:
    static constexpr std::int64_t kMaxUs = 1'000'000;
    std::array<std::int32_t, kWakes> wakes_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

}  // namespace engine
