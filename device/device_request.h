// DeviceRequest: the 8204-byte record that carries every device command to
// the driver, and the reply buffer of a query.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace device {

// The driver reads its records little-endian; the struct is its own byte
// image only on a little-endian machine (every Windows target is one).
static_assert(std::endian::native == std::endian::little);

inline constexpr std::size_t kRequestDataBytes = 8194;

struct DeviceRequest {
    std::uint8_t command = 0;
    std::uint8_t reserved = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::array<std::uint8_t, kRequestDataBytes> data{};
    // Sent: payload bytes in data. Queried: reply bytes asked for.
    std::uint32_t dataLength = 0;

    std::span<const std::byte> bytes() const noexcept {
        return std::as_bytes(std::span<const DeviceRequest, 1>(this, 1));
    }
};
static_assert(sizeof(DeviceRequest) == 8204);
static_assert(offsetof(DeviceRequest, command) == 0);
static_assert(offsetof(DeviceRequest, reserved) == 1);
static_assert(offsetof(DeviceRequest, value) == 2);
static_assert(offsetof(DeviceRequest, index) == 4);
static_assert(offsetof(DeviceRequest, data) == 6);
static_assert(offsetof(DeviceRequest, dataLength) == 8200);

// The command byte.
inline constexpr std::uint8_t CMD_SET_KEY_MODE = 2;
inline constexpr std::uint8_t CMD_GET_LIGHT_LEVEL = 4;
inline constexpr std::uint8_t CMD_GET_STATUS = 5;
inline constexpr std::uint8_t CMD_CONFIG_WORD = 10;
inline constexpr std::uint8_t CMD_WRITE_MACRO_DIRECTORY = 16;
inline constexpr std::uint8_t CMD_WRITE_MACRO_DATA = 18;
inline constexpr std::uint8_t CMD_SET_MODE = 20;
inline constexpr std::uint8_t CMD_WRITE_PLAY_KINDS = 22;
inline constexpr std::uint8_t CMD_CONFIG_BYTE = 48;
inline constexpr std::uint8_t CMD_SET_LIGHT_EFFECT = 49;
inline constexpr std::uint8_t CMD_SET_EFFECT_SPEED = 50;
inline constexpr std::uint8_t CMD_COLOUR_CYCLE_STEP = 52;

// The value of CMD_SET_KEY_MODE.
inline constexpr int KEY_MODE_STANDALONE = 1;
inline constexpr int KEY_MODE_AGENT = 48;
inline constexpr int KEY_MODE_RECORD_START = 32;
inline constexpr int KEY_MODE_RECORD_END = 64;

// The index of CMD_SET_LIGHT_EFFECT: no effect, or the keyboard's own.
inline constexpr int LIGHT_EFFECT_OFF = 0;
inline constexpr int LIGHT_EFFECT_DEVICE = 1;

// What a query got back. Only the bytes the driver returned can be read.
class DeviceReply {
  public:
    std::span<std::byte> buffer() noexcept { return bytes_; }
    void setReturned(std::uint32_t count) noexcept {
        returned_ = count < bytes_.size() ? count : static_cast<std::uint32_t>(bytes_.size());
    }
    std::optional<std::uint8_t> byteAt(std::size_t n) const noexcept {
        if (n >= returned_) {
            return std::nullopt;
        }
        return std::to_integer<std::uint8_t>(bytes_[n]);
    }

  private:
    std::array<std::byte, sizeof(DeviceRequest)> bytes_{};
    std::uint32_t returned_ = 0;
};

}  // namespace device
