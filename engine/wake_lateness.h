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

    // None until a wake was seen.
    std::chrono::microseconds Margin() const {
        if (count_ == 0) {
            return {};
        }
        std::array<std::int32_t, kWakes> sorted = wakes_;
        const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
        const std::size_t skip = std::min(kIgnoredLatest, count_ - 1);
        const auto at = end - 1 - static_cast<std::ptrdiff_t>(skip);
        std::nth_element(sorted.begin(), at, end);
        return std::chrono::microseconds(*at);
    }

  private:
    static constexpr std::int64_t kMaxUs = 1'000'000;
    std::array<std::int32_t, kWakes> wakes_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

}  // namespace engine
