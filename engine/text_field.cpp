/*
 * Copies text out of and into stored fields bytewise, so a field's alignment does not matter.
 */
#include "engine/text_field.h"

#include <algorithm>
#include <cstring>

namespace engine {

BoundedText TextView(const TextField& field) noexcept {
    BoundedText text;
    std::memcpy(text.units_.data(), &field, sizeof(TextField));
    const auto end = std::find(text.units_.begin(), text.units_.end(), u'\0');
    text.size_ = static_cast<std::size_t>(end - text.units_.begin());
    return text;
}

void SetText(TextField& field, std::u16string_view text) noexcept {
    // One unit is kept for the NUL: 300 units are cut to 259 with the NUL in unit 259; 3 units put
    // it at byte 6.
    const std::size_t units = std::min(text.size(), kTextUnits - 1);
    auto* bytes = reinterpret_cast<unsigned char*>(&field);
    std::memcpy(bytes, text.data(), units * sizeof(char16_t));
    const char16_t nul = u'\0';
    std::memcpy(bytes + units * sizeof(char16_t), &nul, sizeof(nul));
}

}  // namespace engine
