// Rules shared by the stored records: they are the byte images that the
// configuration program writes into the registry, so their layout is fixed
// and only little-endian hosts can use them in place.
#pragma once

#include <bit>
#include <cstddef>

namespace engine {

static_assert(std::endian::native == std::endian::little,
              "the stored records are little-endian byte images used in place");

// Units of every stored text field (UTF-16LE, NUL-terminated when shorter).
inline constexpr std::size_t kTextUnits = 260;

}  // namespace engine
