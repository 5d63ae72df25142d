// Message numbers that Windows defines and the system uses.
#pragma once

#include <cstdint>

namespace platform::msg {

inline constexpr std::uint32_t kNcCreate = 0x0081;
inline constexpr std::uint32_t kNcDestroy = 0x0082;
inline constexpr std::uint32_t kCreate = 0x0001;
inline constexpr std::uint32_t kDestroy = 0x0002;
inline constexpr std::uint32_t kClose = 0x0010;
inline constexpr std::uint32_t kQueryEndSession = 0x0011;
inline constexpr std::uint32_t kQuit = 0x0012;
inline constexpr std::uint32_t kEndSession = 0x0016;
inline constexpr std::uint32_t kCopyData = 0x004A;
inline constexpr std::uint32_t kTimer = 0x0113;
inline constexpr std::uint32_t kDeviceChange = 0x0219;
inline constexpr std::uint32_t kWtsSessionChange = 0x02B1;
inline constexpr std::uint32_t kPowerBroadcast = 0x0218;
// WM_POWERBROADCAST events: the system has resumed from sleep or hibernation.
inline constexpr std::uintptr_t kPowerResumeSuspend = 0x0007;    // PBT_APMRESUMESUSPEND
inline constexpr std::uintptr_t kPowerResumeAutomatic = 0x0012;  // PBT_APMRESUMEAUTOMATIC
inline constexpr std::uint32_t kUser = 0x0400;
inline constexpr std::uint32_t kApp = 0x8000;

}  // namespace platform::msg

namespace platform::style {

inline constexpr std::uint32_t kPopup = 0x80000000u;
inline constexpr std::uint32_t kVisible = 0x10000000u;
inline constexpr std::uint32_t kOverlappedWindow = 0x00CF0000u;

}  // namespace platform::style
