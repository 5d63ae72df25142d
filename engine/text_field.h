// Bounded access to the 260-unit UTF-16 text fields of the stored records.
// Stored data may lack the NUL, so nothing here looks past unit 259.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/byte_image.h"

namespace engine {

using TextField = char16_t[kTextUnits];

// A copy of a field's text: the units before the first NUL, or all 260.
// Copied rather than viewed in place because a field inside a packed record
// need not be aligned for char16_t.
class BoundedText {
  public:
    std::u16string_view view() const noexcept { return {units_.data(), size_}; }
    std::size_t size() const noexcept { return size_; }

  private:
    friend BoundedText TextView(const TextField& field) noexcept;
    std::array<char16_t, kTextUnits> units_{};
    std::size_t size_ = 0;
};

BoundedText TextView(const TextField& field) noexcept;

// Writes text cut to 259 units and its NUL; the units after the NUL keep
// their bytes, as the other stored bytes of a record do.
void SetText(TextField& field, std::u16string_view text) noexcept;

}  // namespace engine
