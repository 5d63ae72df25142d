/*
 * Builds a DeviceRequest for each keyboard command and hands it to the kernel driver, through
 * IOCTL_SEND_COMMAND or, where an answer is wanted, IOCTL_QUERY_COMMAND. The setters place their
 * argument in value, index or data and end in SendAndPause, which drops the result of the send.
 * The queries turn a closed device, a failed call or a missing byte into 0 or false. The plug
 * query has its own control code and a plain 4-byte reply instead of a DeviceRequest.
 */
#include "device/driver_requests.h"

#include <cstring>

#include "device/ioctl_codes.h"
#include "device/key_map_request.h"
#include "platform/device.h"
#include "platform/threads.h"

namespace device {

namespace {

constexpr std::uint32_t kReadyPollMs = 100;
constexpr std::uint32_t kReadyPollLimitMs = 5000;
constexpr std::uint8_t kStatusNothing = 16;

DeviceRequest Command(std::uint8_t command) {
    DeviceRequest request;
    request.command = command;
    return request;
}

// The low byte of a parameter, in the high byte of value.
std::uint16_t HighByte(int parameter) {
    // Going through unsigned makes the mask well defined for negative numbers too: 3 becomes
    // 0x0300, 0x1FF loses its upper bit and becomes 0xFF00, and so does -1.
    return static_cast<std::uint16_t>((static_cast<unsigned>(parameter) & 0xFFu) << 8);
}

void SendAndPause(const CUSBDriver& driver, const DeviceRequest& request, std::uint32_t pauseMs) {
    SendDeviceRequest(driver, request);
    platform::sleepMs(pauseMs);
}

// Shared by both status readers: QueryDeviceStatus takes byte 0 of the answer, WaitDeviceReady
// byte 1, hence a length of 2.
DeviceRequest StatusQuery() {
    DeviceRequest request = Command(CMD_GET_STATUS);
    request.dataLength = 2;
    return request;
}

}  // namespace

bool SendDeviceRequest(const CUSBDriver& driver, const DeviceRequest& request) {
    const platform::Handle handle = driver.DeviceHandle();
    return handle != platform::Handle::Null &&
           platform::deviceIoControl(handle, IOCTL_SEND_COMMAND, request.bytes(), {});
}

bool QueryDeviceRequest(const CUSBDriver& driver, const DeviceRequest& request,
                        DeviceReply& reply) {
    const platform::Handle handle = driver.DeviceHandle();
    if (handle == platform::Handle::Null) {
        return false;
    }
    std::uint32_t returned = 0;
    if (!platform::deviceIoControl(handle, IOCTL_QUERY_COMMAND, request.bytes(), reply.buffer(),
                                   &returned)) {
        return false;
    }
    // Set only after a successful call, so a caller must not read the reply when this function
    // returns false.
    reply.setReturned(returned);
    return true;
}

void SendKeyMode(CUSBDriver& driver, int keyMode) {
    // Stored before the send and whatever its outcome, so a mode asked for while the device is
    // closed is still remembered.
    driver.m_lastKeyMode = keyMode;
    SendKeyModeOnce(driver, keyMode, kCommandPauseMs);
}

void SendKeyModeOnce(const CUSBDriver& driver, int keyMode, std::uint32_t pauseMs) {
    DeviceRequest request = Command(CMD_SET_KEY_MODE);
    request.value = static_cast<std::uint16_t>(keyMode);
    SendAndPause(driver, request, pauseMs);
}

std::uint8_t QueryLightLevel(const CUSBDriver& driver) {
    DeviceRequest request = Command(CMD_GET_LIGHT_LEVEL);
    request.dataLength = 8;
    DeviceReply reply;
    if (!QueryDeviceRequest(driver, request, reply)) {
        return 0;
    }
    // The level is in byte 1. A real level 0 and a failed query look the same to the caller.
    return reply.byteAt(1).value_or(0);
}

std::uint8_t QueryDeviceStatus(const CUSBDriver& driver) {
    DeviceReply reply;
    if (!QueryDeviceRequest(driver, StatusQuery(), reply)) {
        return 0;
    }
    const std::uint8_t status = reply.byteAt(0).value_or(0);
    return status == kStatusNothing ? 0 : status;
}

bool WaitDeviceReady(const CUSBDriver& driver, std::uint32_t pauseMs,
                     const std::int32_t& devicePlugged) {
    platform::sleepMs(pauseMs);
    const DeviceRequest request = StatusQuery();
    // devicePlugged is a reference, read again before each poll. Only the sleeps count towards the
    // limit, not the time the queries take: after 50 sleeps elapsed is 5000, which is not above
    // the limit, so the loop gives up after the 51st, at 5100.
    for (std::uint32_t elapsed = 0; devicePlugged != 0;) {
        DeviceReply reply;
        // byteAt gives an optional, and an empty one never equals 1, so an answer without that
        // byte counts as not ready.
        if (QueryDeviceRequest(driver, request, reply) && reply.byteAt(1) == 1) {
            break;
        }
        platform::sleepMs(kReadyPollMs);
        elapsed += kReadyPollMs;
        if (elapsed > kReadyPollLimitMs) {
            break;
        }
    }
    // Reached when the device is ready, when time runs out and when the flag drops to 0, so the
    // result does not tell these apart.
    return true;
}

void SendConfigWord(const CUSBDriver& driver, std::uint16_t value) {
    DeviceRequest request = Command(CMD_CONFIG_WORD);
    request.value = value;
    SendAndPause(driver, request, kCommandPauseMs);
}

void SendMode(const CUSBDriver& driver, int modeNumber) {
    DeviceRequest request = Command(CMD_SET_MODE);
    request.value = static_cast<std::uint16_t>(modeNumber);
    SendAndPause(driver, request, kCommandPauseMs);
}

void SendConfigByte(const CUSBDriver& driver, int value) {
    DeviceRequest request = Command(CMD_CONFIG_BYTE);
    request.value = HighByte(value);
    SendAndPause(driver, request, kCommandPauseMs);
}

void SendLightEffect(const CUSBDriver& driver, int effectKind) {
    DeviceRequest request = Command(CMD_SET_LIGHT_EFFECT);
    // The effect travels in index; value keeps its default.
    request.index = static_cast<std::uint16_t>(effectKind);
    SendAndPause(driver, request, kCommandPauseMs);
}

void SendEffectSpeed(const CUSBDriver& driver, int speedIndex) {
    DeviceRequest request = Command(CMD_SET_EFFECT_SPEED);
    request.value = HighByte(speedIndex);
    SendAndPause(driver, request, kCommandPauseMs);
}

void SendColourCycleStep(const CUSBDriver& driver,
                         std::span<const std::byte, kColourCycleStepBytes> step) {
    DeviceRequest request = Command(CMD_COLOUR_CYCLE_STEP);
    // The span's fixed extent makes the length 9 at compile time, matching dataLength below.
    std::memcpy(request.data.data(), step.data(), step.size());
    request.dataLength = kColourCycleStepBytes;
    SendAndPause(driver, request, kCommandPauseMs);
}

void SendKeyMap(CUSBDriver& driver) {
    // ResendKeyMap takes no argument, so the map has to be in m_keyMap before the call.
    driver.m_keyMap = MakeKeyMapRequest();
    driver.ResendKeyMap();
}

bool QueryPlugged(const CUSBDriver& driver) {
    const platform::Handle handle = driver.DeviceHandle();
    if (handle == platform::Handle::Null) {
        return false;
    }
    std::array<std::byte, 4> reply{};
    std::uint32_t returned = 0;
    // A successful call is not enough: a reply shorter than 4 bytes would leave part of the number
    // at its initial zeros.
    if (!platform::deviceIoControl(handle, IOCTL_QUERY_PLUGGED, {}, reply, &returned) ||
        returned < reply.size()) {
        return false;
    }
    std::uint32_t plugged = 0;
    std::memcpy(&plugged, reply.data(), sizeof plugged);
    // Exactly 1 counts as attached; another nonzero answer gives false.
    return plugged == 1;
}

}  // namespace device
