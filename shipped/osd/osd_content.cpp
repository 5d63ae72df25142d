#include "shipped/osd/osd_content.h"

#include <algorithm>
#include <cstring>

#include "companions/osd_text_record.h"

namespace osd {

namespace {

constexpr bool IsHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The units before the first NUL; without one, the first 255 (one fewer
// where the last would be half of a surrogate pair).
std::u16string FieldText(const char16_t (&field)[companions::kOsdTextUnits]) {
    const char16_t* end = std::find(std::begin(field), std::end(field), u'\0');
    std::u16string text(std::begin(field), end);
    if (end == std::end(field)) {
        text.resize(companions::kOsdTextUnits - 1);
        if (IsHighSurrogate(text.back())) {
            text.pop_back();
        }
    }
    return text;
}

}  // namespace

std::optional<OsdContent> ReadOsdRecord(std::span<const std::byte> bytes) {
    if (bytes.size() != sizeof(companions::OsdTextRecord)) {
        return std::nullopt;
    }
    // Copied, not cast: the sender's buffer need not be aligned.
    companions::OsdTextRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);

    OsdContent content;
    content.text = FieldText(record.text);
    if (content.text.empty()) {
        return std::nullopt;
    }
    std::replace_if(
        content.text.begin(), content.text.end(), [](char16_t unit) { return unit < 0x20; }, u' ');
    content.face = FieldText(record.faceName);
    // "System" is the old bitmap font, which cannot be drawn at 35 pixels:
    // taken, as a name of no particular face, for the system's own.
    if (content.face == u"System") {
        content.face.clear();
    }
    content.colour = record.colour & 0x00FFFFFFu;
    content.fontHeight = std::clamp(record.fontSize, kMinFontHeight, kMaxFontHeight);
    content.durationMs = std::clamp(record.durationMs, kMinDurationMs, kMaxDurationMs);
    return content;
}

}  // namespace osd
