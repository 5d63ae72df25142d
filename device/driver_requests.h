// The request operations of the driver protocol: one per device command,
// plus the key map and the plug query. Each reads the device handle at the
// moment of the request and skips the request while the device is closed,
// but still takes its pause and keeps its bookkeeping. All run on the agent
// window's thread and block it for the request and the pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device/device_request.h"
#include "device/usb_driver.h"

namespace device {

// The pause after most commands keeps consecutive commands apart for the
// keyboard.
inline constexpr std::uint32_t kCommandPauseMs = 50;
inline constexpr std::size_t kColourCycleStepBytes = 9;

// Building blocks without a pause: false when the device is closed or the
// driver refused the request.
bool SendDeviceRequest(const CUSBDriver& driver, const DeviceRequest& request);
bool QueryDeviceRequest(const CUSBDriver& driver, const DeviceRequest& request, DeviceReply& reply);

// Command 2; remembers keyMode in m_lastKeyMode for the next reconnection.
void SendKeyMode(CUSBDriver& driver, int keyMode);
// Command 2 with its own pause; m_lastKeyMode stays as it is.
void SendKeyModeOnce(const CUSBDriver& driver, int keyMode, std::uint32_t pauseMs);
// Backlight level 0 to 3; 0 when the device is closed or does not answer.
std::uint8_t QueryLightLevel(const CUSBDriver& driver);
// Status code; 16 means the same as 0 (nothing to report).
std::uint8_t QueryDeviceStatus(const CUSBDriver& driver);
// Pauses, then polls the status every 100 ms for about 5 s until the device
// reports ready or devicePlugged (the agent window's flag) is 0. Returns true.
bool WaitDeviceReady(const CUSBDriver& driver, std::uint32_t pauseMs,
                     const std::int32_t& devicePlugged);
void SendConfigWord(const CUSBDriver& driver, std::uint16_t value);
void SendMode(const CUSBDriver& driver, int modeNumber);
// Only the low 8 bits are sent, in the high byte of value.
void SendConfigByte(const CUSBDriver& driver, int value);
void SendLightEffect(const CUSBDriver& driver, int effectKind);
// Only the low 8 bits are sent, in the high byte of value.
void SendEffectSpeed(const CUSBDriver& driver, int speedIndex);
void SendColourCycleStep(const CUSBDriver& driver,
                         std::span<const std::byte, kColourCycleStepBytes> step);
// Builds the key map into m_keyMap, then sends it.
void SendKeyMap(CUSBDriver& driver);
// True only when the driver answers that the keyboard is attached.
bool QueryPlugged(const CUSBDriver& driver);

}  // namespace device
