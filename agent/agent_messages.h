// Message numbers and timer ids of the agent window.
#pragma once

#include <cstdint>

#include "device/device_events.h"
#include "platform/messages.h"
#include "recording/hook_event.h"

namespace agent {

using device::WM_DEVICE_KEY_EVENT;
using recording::WM_HOOK_KEY_EVENT;
// Control messages from the configuration program.
// wParam 1: also show profile and mode on the on-screen display.
inline constexpr std::uint32_t WM_RELOAD_PROFILES = platform::msg::kUser + 768;
// wParam: profile index.
inline constexpr std::uint32_t WM_WRITE_PROFILE_TO_DEVICE = platform::msg::kUser + 769;
// wParam 1..3: mode number; 4: recording, lParam 0 start, otherwise end.
inline constexpr std::uint32_t WM_SELECT_MODE = platform::msg::kUser + 770;
inline constexpr std::uint32_t WM_QUERY_RECORDING = platform::msg::kUser + 771;
inline constexpr std::uint32_t WM_SET_CONFIG_WORD = platform::msg::kUser + 772;
inline constexpr std::uint32_t WM_QUERY_LIGHT_LEVEL = platform::msg::kUser + 774;
inline constexpr std::uint32_t WM_QUERY_DEVICE_STATUS = platform::msg::kUser + 776;
inline constexpr std::uint32_t WM_SET_CONFIG_BYTE = platform::msg::kUser + 1026;
// The same number as WM_CONFIG_DEVICE_EVENT, which goes the other way.
inline constexpr std::uint32_t WM_SELECT_RECORD_KEY = platform::msg::kUser + 1028;
inline constexpr std::uint32_t WM_STOP_REPEAT = platform::msg::kUser + 1030;
// Applies the lighting record of the current mode; posted by the agent to
// itself as well. wParam nonzero: everything, 0: only what changed.
inline constexpr std::uint32_t WM_APPLY_LIGHTING = platform::msg::kUser + 1032;
inline constexpr std::uint32_t WM_REOPEN_DEVICE = platform::msg::kUser + 1280;
static_assert(WM_RELOAD_PROFILES == 1792 && WM_QUERY_DEVICE_STATUS == 1800);
static_assert(WM_SELECT_RECORD_KEY == 2052 && WM_APPLY_LIGHTING == 2056);
static_assert(WM_REOPEN_DEVICE == 2304);

inline constexpr std::uintptr_t FOREGROUND_TIMER_ID = 1;
inline constexpr std::uint32_t kForegroundCheckMs = 2000;
inline constexpr std::uintptr_t LIGHTING_TIMER_ID = 0x10001;

// Names other programs know the agent by.
inline constexpr char16_t kAgentWindowTitle[] = u"QuorvelGamingDeviceD73Hid";
inline constexpr char16_t kSingleInstanceMutexName[] = u"Quorvel_GamingDevice_D73HID";
inline constexpr char16_t kUninstallMessageName[] = u"QUORVEL_UNINSTALL_MESSAGE";

}  // namespace agent
