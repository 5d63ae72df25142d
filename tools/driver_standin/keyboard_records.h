// The request protocol as the keyboard reads it: a device command out of an
// 8204-byte request, and the payloads of the profile-writing and
// colour-cycle commands by meaning. The keyboard's own numbers (directory,
// macro streams) are big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace driver_standin {

struct RecordedRequest;

// Device commands.
inline constexpr std::uint8_t kSetKeyMode = 2;
inline constexpr std::uint8_t kWriteMacroDirectory = 16;
inline constexpr std::uint8_t kWriteMacroData = 18;
inline constexpr std::uint8_t kWritePlayKinds = 22;
inline constexpr std::uint8_t kSetLightEffect = 49;
inline constexpr std::uint8_t kSetEffectSpeed = 50;
inline constexpr std::uint8_t kColourCycleStep = 52;

inline constexpr std::size_t kRequestDataBytes = 8194;
inline constexpr std::size_t kDirectoryBytes = 95;
inline constexpr std::size_t kPlayKindBytes = 37;
inline constexpr std::size_t kColourCycleStepBytes = 9;
inline constexpr std::size_t kKeyPositions = 18;
inline constexpr std::uint32_t kModeCount = 3;

// Directory entry kinds.
inline constexpr std::uint8_t kEntryNone = 0x00;
inline constexpr std::uint8_t kEntrySingleKey = 0x10;
inline constexpr std::uint8_t kEntryMacro = 0x20;

// The device key codes of the 18 G-key positions, in position order.
inline constexpr std::array<std::uint8_t, kKeyPositions> kGKeyCodes{
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
    0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE8, 0xE9};

struct DeviceCommand {
    std::uint8_t command = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::vector<std::uint8_t> data;  // the dataLength bytes sent
};
// nullopt unless a command sent with IOCTL_SEND_COMMAND in a whole request
// whose dataLength fits the data field.
std::optional<DeviceCommand> ReadSentCommand(const RecordedRequest& request);

struct DirectoryEntry {
    std::uint8_t kind = kEntryNone;
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    bool operator==(const DirectoryEntry&) const = default;
};
struct MacroDirectory {
    std::uint8_t entryCount = 0;
    std::uint8_t reserved = 0;
    std::uint8_t directoryLength = 0;
    std::uint16_t totalLength = 0;
    std::array<DirectoryEntry, kKeyPositions> entries{};
};
std::optional<MacroDirectory> ReadDirectory(std::span<const std::uint8_t> data);

// One 3-byte record of a macro stream.
struct StreamRecord {
    static constexpr std::uint8_t kKey = 0x84;
    static constexpr std::uint8_t kRepeat = 0x86;
    static constexpr std::uint8_t kDelay = 0x87;

    static StreamRecord Key(std::uint8_t usage, bool press);
    static StreamRecord Delay(std::uint16_t ms);
    static StreamRecord Repeat(std::uint16_t count);

    // Bytes 1 and 2 as a big-endian number: the delay or the play count.
    std::uint16_t number() const { return static_cast<std::uint16_t>((first << 8) | second); }
    bool operator==(const StreamRecord&) const = default;

    std::uint8_t opcode = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};
// "press 04", "release 1B", "delay 1000 ms", "repeat 5", or the raw bytes.
std::string Describe(const StreamRecord& record);
// Inline, so that only programs that print records (the tests) link the
// stream library, not the stand-in build measured beside the product.
inline std::ostream& operator<<(std::ostream& out, const StreamRecord& record) {
    return out << Describe(record);
}
// nullopt when the bytes are not whole records.
std::optional<std::vector<StreamRecord>> ReadStream(std::span<const std::uint8_t> bytes);

struct PlayKindPair {
    std::uint8_t deviceKeyCode = 0;
    std::uint8_t playKind = 0;
    bool operator==(const PlayKindPair&) const = default;
};
struct PlayKinds {
    std::uint8_t pairCount = 0;
    std::array<PlayKindPair, kKeyPositions> pairs{};
};
std::optional<PlayKinds> ReadPlayKinds(std::span<const std::uint8_t> data);

struct ColourCycleStep {
    std::array<std::uint8_t, 3> base{};    // red, green, blue
    std::array<std::uint8_t, 3> target{};  // red, green, blue
    std::array<std::uint8_t, 3> random{};
};
std::optional<ColourCycleStep> ReadColourCycleStep(std::span<const std::uint8_t> data);

// One G-key position of a mode as the keyboard holds it.
struct StoredKey {
    std::uint8_t kind = kEntryNone;
    std::uint8_t playKind = 0;              // from the pair of the position's key code
    bool insideData = true;                 // offset and length lie within the data held
    bool wholeRecords = true;               // a macro's bytes are whole 3-byte records
    std::vector<StreamRecord> records;      // kind 0x20
    std::optional<std::uint8_t> heldUsage;  // kind 0x10
};

// What the keyboard holds for one mode: the last directory, macro data and
// play kinds written for it.
struct StoredMode {
    std::optional<MacroDirectory> directory;
    std::vector<std::uint8_t> data;
    std::optional<PlayKinds> playKinds;

    // The positions the directory fills, decoded; empty without a directory.
    std::vector<StoredKey> keys() const;
};

}  // namespace driver_standin
