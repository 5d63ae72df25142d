// The window message through which device events reach the agent window,
// and the two event codes the driver connection itself posts.
#pragma once

#include <cstdint>

#include "platform/messages.h"

namespace device {

// wParam: the event code exactly as the driver reported it; lParam: 0.
inline constexpr std::uint32_t WM_DEVICE_KEY_EVENT = platform::msg::kUser + 1003;
static_assert(WM_DEVICE_KEY_EVENT == 2027);

inline constexpr std::uint32_t kEventDeviceRemoved = 0xFFFD;
inline constexpr std::uint32_t kEventDeviceAttached = 0xFFFE;

// The codes of the keyboard's special keys. Only G-keys report releases:
// their press code with bit 31 set.
inline constexpr std::uint32_t kEventReleaseBit = 0x80000000u;
inline constexpr std::uint32_t kEventGKeyFirst = 0xD0;  // G-key of key index 0
inline constexpr std::uint32_t kEventMode1 = 0xF1;      // M1; M2 and M3 follow
inline constexpr std::uint32_t kEventRecordStart = 0xF6;
inline constexpr std::uint32_t kEventRecordEnd = 0xF7;
inline constexpr std::uint32_t kEventBacklight0 = 0xFA;  // levels 0..3 follow
inline constexpr std::uint32_t kBacklightLevels = 4;

}  // namespace device
