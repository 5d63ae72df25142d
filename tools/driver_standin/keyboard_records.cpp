/*
 * Turns the raw bytes of recorded requests into commands, directories, macro records and play
 * kinds, and joins them into a per-key view of a mode. ReadSentCommand unwraps the request, and
 * the payload readers then take the command's data. Each reader checks the size before it touches
 * a byte and returns nullopt on a mismatch. StoredMode::keys combines a directory, the macro data
 * and the play kinds, and marks bad entries instead of failing.
 */
#include "tools/driver_standin/keyboard_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "tools/driver_standin/stand_in_driver.h"

namespace driver_standin {

namespace {

// The data field fills bytes 6 to 8199, since 6 + 8194 = 8200, and the 4-byte data length follows
// it, which makes the 8204 bytes of a request.
constexpr std::size_t kValueOffset = 2;
constexpr std::size_t kIndexOffset = 4;
constexpr std::size_t kDataOffset = 6;
constexpr std::size_t kDataLengthOffset = 8200;
constexpr std::size_t kEntryBytes = 5;
constexpr std::size_t kRecordBytes = 3;

// Does no bounds check, nor do the 16-bit readers below; callers must have checked the size.
std::uint8_t At(std::span<const std::byte> bytes, std::size_t offset) {
    return std::to_integer<std::uint8_t>(bytes[offset]);
}

// For the request's own header fields: bytes 34 12 give 0x1234. Payload numbers go through
// BigEndian16 instead.
std::uint16_t LittleEndian16(std::span<const std::byte> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(At(bytes, offset) | (At(bytes, offset + 1) << 8));
}

std::uint16_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::string Hex(std::uint8_t byte) {
    // Two hex digits and the terminating null.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

std::optional<DeviceCommand> ReadSentCommand(const RecordedRequest& request) {
    const std::span<const std::byte> in = request.in;
    if (request.code != kSendCommand || in.size() != kRequestBytes) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, in.data() + kDataLengthOffset, sizeof length);
    // Must come before subspan below, which has undefined behaviour when the length runs past the
    // end.
    if (length > kRequestDataBytes) {
        return std::nullopt;
    }
    DeviceCommand command;
    command.command = At(in, 0);
    command.value = LittleEndian16(in, kValueOffset);
    command.index = LittleEndian16(in, kIndexOffset);
    const auto data = in.subspan(kDataOffset, length);
    std::transform(data.begin(), data.end(), std::back_inserter(command.data),
                   [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
    return command;
}

std::optional<MacroDirectory> ReadDirectory(std::span<const std::uint8_t> data) {
    if (data.size() != kDirectoryBytes) {
        return std::nullopt;
    }
    MacroDirectory directory;
    directory.entryCount = data[0];
    directory.reserved = data[1];
    directory.directoryLength = data[2];
    directory.totalLength = BigEndian16(data, 3);
    // Decodes all 18 entries whatever entryCount says; keys() applies the count. Entry 0 starts at
    // byte 5 and entry 17 at 5 + 17 * 5 = 90, ending at byte 94, the last of the 95.
    for (std::size_t e = 0; e < kKeyPositions; ++e) {
        const std::size_t at = 5 + e * kEntryBytes;
        directory.entries[e] = {data[at], BigEndian16(data, at + 1), BigEndian16(data, at + 3)};
    }
    return directory;
}

StreamRecord StreamRecord::Key(std::uint8_t usage, bool press) {
    return {kKey, usage, press ? std::uint8_t{1} : std::uint8_t{0}};
}

// The high byte goes first: 1000 ms is 0x03E8, stored as 87 03 E8, and number() turns it back into
// 1000.
StreamRecord StreamRecord::Delay(std::uint16_t ms) {
    return {kDelay, static_cast<std::uint8_t>(ms >> 8), static_cast<std::uint8_t>(ms & 0xFFu)};
}

StreamRecord StreamRecord::Repeat(std::uint16_t count) {
    return {kRepeat, static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(count & 0xFFu)};
}

std::string Describe(const StreamRecord& record) {
    switch (record.opcode) {
        case StreamRecord::kKey:
            if (record.second <= 1) {
                return (record.second == 1 ? "press " : "release ") + Hex(record.first);
            }
            return "key " + Hex(record.first) + " state " + Hex(record.second);
        case StreamRecord::kDelay:
            return "delay " + std::to_string(record.number()) + " ms";
        case StreamRecord::kRepeat:
            return "repeat " + std::to_string(record.number());
        default:
            return "record " + Hex(record.opcode) + " " + Hex(record.first) + " " +
                   Hex(record.second);
    }
}

// Empty input is a valid stream of no records. Nine bytes give three records, while ten give
// nullopt.
std::optional<std::vector<StreamRecord>> ReadStream(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % kRecordBytes != 0) {
        return std::nullopt;
    }
    std::vector<StreamRecord> records;
    for (std::size_t at = 0; at < bytes.size(); at += kRecordBytes) {
        records.push_back({bytes[at], bytes[at + 1], bytes[at + 2]});
    }
    return records;
}

std::optional<PlayKinds> ReadPlayKinds(std::span<const std::uint8_t> data) {
    if (data.size() != kPlayKindBytes) {
        return std::nullopt;
    }
    PlayKinds kinds;
    kinds.pairCount = data[0];
    // One count byte and 18 pairs make 37 bytes; the last pair sits at bytes 35 and 36.
    for (std::size_t p = 0; p < kKeyPositions; ++p) {
        kinds.pairs[p] = {data[1 + 2 * p], data[2 + 2 * p]};
    }
    return kinds;
}

std::optional<ColourCycleStep> ReadColourCycleStep(std::span<const std::uint8_t> data) {
    if (data.size() != kColourCycleStepBytes) {
        return std::nullopt;
    }
    ColourCycleStep step;
    std::copy_n(data.begin(), 3, step.base.begin());
    std::copy_n(data.begin() + 3, 3, step.target.begin());
    std::copy_n(data.begin() + 6, 3, step.random.begin());
    return step;
}

std::vector<StoredKey> StoredMode::keys() const {
    std::vector<StoredKey> keys;
    if (!directory) {
        return keys;
    }
    // entryCount is a byte from the device data and can be as high as 255, so it is capped at the
    // size of the entries array.
    const std::size_t count = std::min<std::size_t>(directory->entryCount, kKeyPositions);
    for (std::size_t e = 0; e < count; ++e) {
        const DirectoryEntry& entry = directory->entries[e];
        StoredKey key;
        key.kind = entry.kind;
        if (playKinds) {
            // Pairs are matched by key code, not by their place in the list. If a code occurs
            // twice the later pair wins, and without a match playKind stays 0.
            for (const PlayKindPair& pair : playKinds->pairs) {
                if (pair.deviceKeyCode == kGKeyCodes[e]) {
                    key.playKind = pair.playKind;
                }
            }
        }
        // Added as size_t, so the sum of two 16-bit values cannot wrap. The end must fit both the
        // total the directory declares and the bytes actually held: offset 90 with length 12 ends
        // at 102 and fails a total of 100.
        const std::size_t end = std::size_t{entry.offset} + entry.length;
        key.insideData = end <= directory->totalLength && end <= data.size();
        const auto bytes = key.insideData ? std::span(data).subspan(entry.offset, entry.length)
                                          : std::span<const std::uint8_t>();
        // An entry outside the data arrives here with no bytes, so a macro then shows no records
        // but wholeRecords true; insideData is what tells it from an empty macro. A stream with a
        // partial record also yields no records, with wholeRecords false.
        if (entry.kind == kEntryMacro) {
            auto records = ReadStream(bytes);
            key.wholeRecords = records.has_value();
            key.records = records.value_or(std::vector<StreamRecord>{});
        } else if (entry.kind == kEntrySingleKey && bytes.size() == 1) {
            key.heldUsage = bytes[0];
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace driver_standin
