// The I/O control codes of the keyboard's kernel driver.
#pragma once

#include <cstdint>

namespace device {

// Windows' CTL_CODE rule.
constexpr std::uint32_t CtlCode(std::uint32_t deviceType, std::uint32_t function,
                                std::uint32_t method, std::uint32_t access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

inline constexpr std::uint32_t kFileDeviceUnknown = 0x22;
inline constexpr std::uint32_t kMethodBuffered = 0;
inline constexpr std::uint32_t kFileAnyAccess = 0;

constexpr std::uint32_t DriverCode(std::uint32_t function) {
    return CtlCode(kFileDeviceUnknown, function, kMethodBuffered, kFileAnyAccess);
}

// In: the 4-byte semaphore value the driver releases once per queued event.
inline constexpr std::uint32_t IOCTL_SET_EVENT_SEMAPHORE = DriverCode(0x900);
// No buffers: the driver forgets the semaphore before the handle is closed.
inline constexpr std::uint32_t IOCTL_DETACH = DriverCode(0x901);
// In and out: 4 bytes; out receives one queued event code.
inline constexpr std::uint32_t IOCTL_GET_EVENT = DriverCode(0x902);
// In: the 52-byte configuration block.
inline constexpr std::uint32_t IOCTL_SET_DEVICE_CONFIG = DriverCode(0x903);
// In: a DeviceRequest.
inline constexpr std::uint32_t IOCTL_SEND_COMMAND = DriverCode(0x905);
// In: a DeviceRequest; out: an 8204-byte reply buffer.
inline constexpr std::uint32_t IOCTL_QUERY_COMMAND = DriverCode(0x906);
// In: a KeyMapRequest.
inline constexpr std::uint32_t IOCTL_SET_KEY_MAP = DriverCode(0x909);
// Out: 4 bytes, 1 while the keyboard is attached.
inline constexpr std::uint32_t IOCTL_QUERY_PLUGGED = DriverCode(0x90A);

static_assert(IOCTL_SET_EVENT_SEMAPHORE == 0x222400);
static_assert(IOCTL_DETACH == 0x222404);
static_assert(IOCTL_GET_EVENT == 0x222408);
static_assert(IOCTL_SET_DEVICE_CONFIG == 0x22240C);
static_assert(IOCTL_SEND_COMMAND == 0x222414);
static_assert(IOCTL_QUERY_COMMAND == 0x222418);
static_assert(IOCTL_SET_KEY_MAP == 0x222424);
static_assert(IOCTL_QUERY_PLUGGED == 0x222428);

}  // namespace device
