// The US English keyboard layout (00000409) as the simulation's only layout.
#pragma once

#include <cstdint>

namespace platform::sim::detail {

inline constexpr std::uintptr_t kUsEnglishLayout = 0x04090409;

// MapVirtualKeyExW answers for the layout; 0 when there is no mapping.
std::uint32_t usVirtualKeyToScan(std::uint32_t vk);
// scan may carry an 0xE0 or 0xE1 prefix in its high byte. leftRight keeps the
// left/right virtual keys of Shift, Ctrl and Alt (MAPVK_VSC_TO_VK_EX);
// otherwise they become VK_SHIFT, VK_CONTROL and VK_MENU.
std::uint32_t usScanToVirtualKey(std::uint32_t scan, bool leftRight);
std::uint32_t usVirtualKeyToChar(std::uint32_t vk);

}  // namespace platform::sim::detail
