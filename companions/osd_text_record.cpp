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
    std::u16string_view kept = text.substr(0, kOsdTextUnits - 1);
    if (kept.size() < text.size() && !kept.empty() && IsHighSurrogate(kept.back())) {
        kept.remove_suffix(1);
    }
    std::copy(kept.begin(), kept.end(), field);
    field[kept.size()] = u'\0';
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
