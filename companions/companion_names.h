// How the agent finds its three companion programs, and what it sends them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/messages.h"
#include "platform/types.h"

namespace companions {

// Window class of the configuration program; titles of the other two.
inline constexpr std::u16string_view kConfigProgramClass = u"QuorvelMainframeClassName";
inline constexpr std::u16string_view kOsdWindowTitle = u"QuorvelOSDMain";
inline constexpr std::u16string_view kTrayWindowTitle = u"QuorvelTrayIcon";

// Programs started from the agent's directory.
inline constexpr std::u16string_view kOsdProgram = u"OSD.exe";
inline constexpr std::u16string_view kTrayProgram = u"QvlIcon.exe";

// "DisableTray" in the parent of the settings key: nonzero, no tray program.
inline constexpr std::u16string_view kDisableTrayValue = u"DisableTray";

// To the configuration program. Every notice is preceded by WM_CONFIG_QUERY
// and delivered only when the answer is kConfigProgramReady.
inline constexpr std::uint32_t WM_CONFIG_QUERY = platform::msg::kUser + 777;
inline constexpr platform::LResult kConfigProgramReady = 8;
inline constexpr std::uint32_t WM_CONFIG_PROGRESS = platform::msg::kUser + 1024;
inline constexpr std::uint32_t WM_CONFIG_PROFILE_CHANGED = platform::msg::kUser + 1025;
inline constexpr std::uint32_t WM_CONFIG_MACRO_RECORDED = platform::msg::kUser + 1027;
inline constexpr std::uint32_t WM_CONFIG_DEVICE_EVENT = platform::msg::kUser + 1028;
inline constexpr std::uint32_t WM_CONFIG_MACRO_STATE = platform::msg::kUser + 1029;
inline constexpr std::uint32_t WM_CONFIG_DEVICE_PRESENCE = platform::msg::kUser + 1031;
// lParam of WM_CONFIG_DEVICE_PRESENCE.
inline constexpr platform::LParam kDevicePresenceTag = 8;

// To the tray program: wParam 1 attached, 0 removed.
inline constexpr std::uint32_t WM_TRAY_DEVICE_PRESENCE = platform::msg::kUser + 1031;

}  // namespace companions
