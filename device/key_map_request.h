// KeyMapRequest: the 588-byte list of device key codes the agent handles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace device {

struct KeyMapEntry {
    std::uint8_t flag = 0;
    std::uint8_t code = 0;
};
static_assert(sizeof(KeyMapEntry) == 2);

inline constexpr std::size_t kKeyMapEntries = 28;

struct KeyMapRequest {
    std::uint8_t head = 0;
    std::array<std::uint8_t, 3> reserved{};
    std::uint32_t entryKind = 0;
    std::array<KeyMapEntry, kKeyMapEntries> entries{};
    std::array<std::uint8_t, 524> tail{};

    std::span<const std::byte> bytes() const noexcept {
        return std::as_bytes(std::span<const KeyMapRequest, 1>(this, 1));
    }
};
static_assert(sizeof(KeyMapRequest) == 588);
static_assert(offsetof(KeyMapRequest, head) == 0);
static_assert(offsetof(KeyMapRequest, reserved) == 1);
static_assert(offsetof(KeyMapRequest, entryKind) == 4);
static_assert(offsetof(KeyMapRequest, entries) == 8);
static_assert(offsetof(KeyMapRequest, tail) == 64);

// The G-keys 208-223, 232 and 233, the mode keys 241-243, the record keys
// 246 and 247 and the backlight keys 250-253; the last pair stays {1, 0}.
inline constexpr std::array<std::uint8_t, kKeyMapEntries> kMappedKeyCodes{
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD,
    0xDE, 0xDF, 0xE8, 0xE9, 0xF1, 0xF2, 0xF3, 0xF6, 0xF7, 0xFA, 0xFB, 0xFC, 0xFD, 0x00};

constexpr KeyMapRequest MakeKeyMapRequest() {
    KeyMapRequest request;
    request.head = 1;
    request.entryKind = 8;
    for (std::size_t i = 0; i < kKeyMapEntries; ++i) {
        request.entries[i] = {1, kMappedKeyCodes[i]};
    }
    return request;
}

}  // namespace device
