// Seconds between two colour-cycle steps, by the speed index of a lighting
// record, and the lighting timer's ticks that make them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace device {

inline constexpr std::array<double, 11> SpeedTable{30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10};
inline constexpr std::uint32_t kMaxSpeedIndex = SpeedTable.size() - 1;
// Period of the lighting timer.
inline constexpr std::uint32_t kLightingTickMs = 100;

// Ticks of the lighting timer from one colour-cycle step to the next. A
// stored index above 10 counts as 10, the fastest: the table has nothing
// beyond it, and a broken record must not read outside it.
constexpr std::int32_t ColourCycleTicks(std::uint32_t speedIndex) noexcept {
    return static_cast<std::int32_t>(SpeedTable[std::min(speedIndex, kMaxSpeedIndex)] * 10.0);
}
static_assert(ColourCycleTicks(0) == 300 && ColourCycleTicks(6) == 180);
static_assert(ColourCycleTicks(10) == 100 && ColourCycleTicks(0xFFFFFFFFu) == 100);

}  // namespace device
