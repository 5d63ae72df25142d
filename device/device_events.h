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

}  // namespace device
