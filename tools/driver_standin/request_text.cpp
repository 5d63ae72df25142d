/*
 * Turns recorded driver requests into printable lines. Lines puts the raw line first, then passes
 * whatever ReadSentCommand makes of the request to Describe, which appends indented lines for the
 * commands it knows. A macro directory is remembered per mode, and later macro data for that mode
 * is cut into keys with it. One printer must therefore see the requests in the order they were
 * recorded, or data is split by the wrong directory or by none.
 */
#include "tools/driver_standin/request_text.h"

#include <cstdio>
#include <span>

namespace driver_standin {

namespace {

// digits is a minimum width: Hex(10) gives "0A", while a larger value is printed in full. Eight
// digits of a 32-bit value and the terminator fit the 16 characters.
std::string Hex(unsigned value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Drops only the trailing zero bytes; the length printed is the full one, so the cut can be seen.
// The three bytes 05 00 00 print as "3 05", and zeros between nonzero bytes stay.
std::string RawLine(const RecordedRequest& request) {
    std::size_t shown = request.in.size();
    while (shown > 0 && request.in[shown - 1] == std::byte{0}) {
        --shown;
    }
    std::string line = "0x" + Hex(request.code, 6) + " " + std::to_string(request.in.size());
    for (std::size_t i = 0; i < shown; ++i) {
        line += " " + Hex(std::to_integer<unsigned>(request.in[i]));
    }
    return line;
}

std::string Count(std::size_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

std::string EntryText(const DirectoryEntry& entry) {
    const std::string place =
        " at " + std::to_string(entry.offset) + ", " + Count(entry.length, "byte");
    switch (entry.kind) {
        case kEntryNone:
            return "none";
        case kEntrySingleKey:
            return "single key" + place;
        case kEntryMacro:
            return "macro" + place;
        default:
            return "kind " + Hex(entry.kind) + place;
    }
}

std::string KeyText(const DirectoryEntry& entry, std::span<const std::uint8_t> data) {
    const std::size_t end = std::size_t{entry.offset} + entry.length;
    // Must come before subspan, which is undefined past the end. Offset 6 with length 4 ends at
    // 10, so 8 bytes of data give "past the data".
    if (end > data.size()) {
        return "past the data";
    }
    const auto bytes = data.subspan(entry.offset, entry.length);
    if (entry.kind == kEntrySingleKey) {
        return bytes.size() == 1 ? "holds " + Hex(bytes[0])
                                 : "single key of " + std::to_string(bytes.size()) + " bytes";
    }
    // Whatever is not a single key is read as a record stream, even a kind that EntryText can only
    // show as a number.
    const auto records = ReadStream(bytes);
    if (!records) {
        return "not whole records";
    }
    if (records->empty()) {
        return "empty";
    }
    std::string text;
    for (const StreamRecord& record : *records) {
        text += (text.empty() ? "" : ", ") + Describe(record);
    }
    return text;
}

std::string Bytes(std::span<const std::uint8_t, 3> bytes) {
    return Hex(bytes[0]) + " " + Hex(bytes[1]) + " " + Hex(bytes[2]);
}

}  // namespace

std::vector<std::string> RequestPrinter::Lines(const RecordedRequest& request) {
    std::vector<std::string> lines{RawLine(request)};
    if (const std::optional<DeviceCommand> command = ReadSentCommand(request)) {
        Describe(*command, lines);
    }
    return lines;
}

void RequestPrinter::Describe(const DeviceCommand& command, std::vector<std::string>& lines) {
    const std::string mode = ", mode " + std::to_string(command.index);
    // Modes count from 1 and directories_ from 0; without this check, mode 0 would index far
    // outside the array.
    const bool knownMode = command.index >= 1 && command.index <= kModeCount;
    switch (command.command) {
        case kSetKeyMode:
            lines.push_back("  key mode " + std::to_string(command.value));
            break;
        case kSetLightEffect:
            lines.push_back("  light effect " + std::to_string(command.index));
            break;
        case kSetEffectSpeed:
            lines.push_back("  effect speed " + std::to_string(command.value >> 8));
            break;
        case kColourCycleStep:
            if (const auto step = ReadColourCycleStep(command.data)) {
                lines.push_back("  colour-cycle step: base " + Bytes(step->base) + ", target " +
                                Bytes(step->target) + ", random " + Bytes(step->random));
            }
            break;
        case kWriteMacroDirectory: {
            const auto directory = ReadDirectory(command.data);
            if (!directory) {
                break;
            }
            if (knownMode) {
                // A directory that cannot be read leaves the remembered one in place; one for an
                // unknown mode is printed but not kept.
                directories_[command.index - 1u] = directory;
            }
            lines.push_back("  macro directory" + mode + ": " +
                            std::to_string(directory->entryCount) + " entries, " +
                            Count(directory->totalLength, "byte") + " of data");
            // Bounded by kKeyPositions too, so a larger entryCount lists fewer keys than the
            // heading above announces.
            for (std::size_t e = 0; e < directory->entryCount && e < kKeyPositions; ++e) {
                lines.push_back("    " + Hex(kGKeyCodes[e]) + " " +
                                EntryText(directory->entries[e]));
            }
            break;
        }
        case kWriteMacroData: {
            lines.push_back("  macro data" + mode + ": " + Count(command.data.size(), "byte"));
            // nullopt makes the conditional yield a temporary copy, whose life the const reference
            // extends to the end of this case.
            const auto& directory = knownMode ? directories_[command.index - 1u] : std::nullopt;
            if (!directory) {
                lines.push_back("    (no directory for this mode)");
                break;
            }
            for (std::size_t e = 0; e < directory->entryCount && e < kKeyPositions; ++e) {
                if (directory->entries[e].kind != kEntryNone) {
                    lines.push_back("    " + Hex(kGKeyCodes[e]) + " " +
                                    KeyText(directory->entries[e], command.data));
                }
            }
            break;
        }
        case kWritePlayKinds:
            if (const auto kinds = ReadPlayKinds(command.data)) {
                std::string line = "  play kinds" + mode + ":";
                for (std::size_t p = 0; p < kinds->pairCount && p < kKeyPositions; ++p) {
                    line += " " + Hex(kinds->pairs[p].deviceKeyCode) + "=" +
                            std::to_string(kinds->pairs[p].playKind);
                }
                lines.push_back(line);
            }
            break;
        default:
            break;
    }
}

}  // namespace driver_standin
