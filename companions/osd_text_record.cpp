#include "companions/osd_text_record.h"

#include <algorithm>

namespace companions {

namespace {

constexpr bool IsHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Copies text into field, cut to leave room for the NUL without splitting a
// surrogate pair.
void CopyText(char16_t (&field)[kOsdTextUnits], std::u16string_view text) noexcept {
    std::size_t units = std::min(text.size(), kOsdTextUnits - 1);
    if (units < text.size() && units > 0 && IsHighSurrogate(text[units - 1])) {
        --units;
    }
    std::copy_n(text.begin(), units, field);
    field[units] = u'\0';
}

}  // namespace

OsdTextRecord MakeOsdTextRecord(std::u16string_view text) noexcept {
    OsdTextRecord record{};
    CopyText(record.text, text);
    record.value0 = 0;
    record.durationMs = 2000;
    record.value2 = 0;
    record.colour = 0x00FF0000;
    record.fontSize = 35;
    CopyText(record.faceName, u"System");
    return record;
}

}  // namespace companions
