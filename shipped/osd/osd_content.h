// What the display shows for one OsdTextRecord: the record read through its
// size, its texts cut at their terminators, its numbers held to what a
// screen can show. Whatever a sender puts in the record, nothing here reads
// past it or hands the window a size it cannot draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace osd {

// Font heights (pixels at 96 DPI) and display times the window accepts.
inline constexpr std::uint32_t kMinFontHeight = 8;
inline constexpr std::uint32_t kMaxFontHeight = 144;
inline constexpr std::uint32_t kMinDurationMs = 500;
inline constexpr std::uint32_t kMaxDurationMs = 10000;

struct OsdContent {
    std::u16string text;
    // Empty: the system's message font.
    std::u16string face;
    std::uint32_t colour = 0;  // 0x00BBGGRR
    std::uint32_t fontHeight = 0;
    std::uint32_t durationMs = 0;
    bool operator==(const OsdContent&) const = default;
};

// nullopt when bytes are not one OsdTextRecord or its text is empty. A text
// without its terminator is cut to the field's 255 units; control
// characters become spaces so that the text stays on one line.
std::optional<OsdContent> ReadOsdRecord(std::span<const std::byte> bytes);

}  // namespace osd
