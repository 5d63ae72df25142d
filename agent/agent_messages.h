// Message numbers and timer ids of the agent window.
#pragma once

#include <cstdint>

#include "device/device_events.h"
#include "platform/messages.h"
#include "recording/hook_event.h"

namespace agent {

using device::WM_DEVICE_KEY_EVENT;
using recording::WM_HOOK_KEY_EVENT;
// Applies the lighting record of the current mode; posted by the agent to
// itself as well. wParam 1: the device has just attached.
inline constexpr std::uint32_t WM_APPLY_LIGHTING = platform::msg::kUser + 1032;
static_assert(WM_APPLY_LIGHTING == 2056);

inline constexpr std::uintptr_t FOREGROUND_TIMER_ID = 1;
inline constexpr std::uint32_t kForegroundCheckMs = 2000;
inline constexpr std::uintptr_t LIGHTING_TIMER_ID = 0x10001;

// Names other programs know the agent by.
inline constexpr char16_t kAgentWindowTitle[] = u"QuorvelGamingDeviceD73Hid";
inline constexpr char16_t kSingleInstanceMutexName[] = u"Quorvel_GamingDevice_D73HID";
inline constexpr char16_t kUninstallMessageName[] = u"QUORVEL_UNINSTALL_MESSAGE";

}  // namespace agent
