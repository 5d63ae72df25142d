// The records that put one mode's key assignments into the keyboard's own
// memory: the macro directory and the play-kind table. Fixed byte images;
// the directory's numbers are big-endian like the macro streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace device {

// The device numbers 18 G-key positions; the agent fills the first six.
inline constexpr std::size_t kDeviceKeyPositions = 18;
inline constexpr std::uint8_t kFilledPositions = 6;

// MacroDirectoryEntry::kind.
inline constexpr std::uint8_t DIR_ENTRY_NONE = 0x00;
inline constexpr std::uint8_t DIR_ENTRY_SINGLE_KEY = 0x10;
inline constexpr std::uint8_t DIR_ENTRY_MACRO = 0x20;

using BigEndian16 = std::array<std::uint8_t, 2>;

constexpr BigEndian16 ToBigEndian(std::uint16_t value) noexcept {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFFu)};
}
constexpr std::uint16_t FromBigEndian(BigEndian16 bytes) noexcept {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

#pragma pack(push, 1)
// Where a key's bytes lie in the mode's macro data.
struct MacroDirectoryEntry {
    std::uint8_t kind = DIR_ENTRY_NONE;
    BigEndian16 offset{};
    BigEndian16 length{};
};

struct MacroDirectory {
    std::uint8_t entryCount = kFilledPositions;
    std::uint8_t reserved = 0;
    std::uint8_t directoryLength = 95;
    BigEndian16 totalLength{};  // bytes of macro data
    std::array<MacroDirectoryEntry, kDeviceKeyPositions> entries{};
};

struct PlayKindPair {
    std::uint8_t deviceKeyCode = 0;
    std::uint8_t playKind = 0;
};

struct PlayKindTable {
    std::uint8_t pairCount = kFilledPositions;
    std::array<PlayKindPair, kDeviceKeyPositions> pairs{};
};
#pragma pack(pop)

static_assert(sizeof(MacroDirectoryEntry) == 5);
static_assert(offsetof(MacroDirectoryEntry, offset) == 1);
static_assert(offsetof(MacroDirectoryEntry, length) == 3);
static_assert(sizeof(MacroDirectory) == 95);
static_assert(offsetof(MacroDirectory, totalLength) == 3);
static_assert(offsetof(MacroDirectory, entries) == 5);
static_assert(sizeof(PlayKindPair) == 2);
static_assert(sizeof(PlayKindTable) == 37);
static_assert(offsetof(PlayKindTable, pairs) == 1);

}  // namespace device
