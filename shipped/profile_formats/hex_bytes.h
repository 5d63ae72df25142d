// Bytes as hexadecimal text, and the runs in which two byte images differ:
// how the file keeps what has no readable field.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace profile_formats {

std::string ToHex(std::span<const std::byte> bytes);
// nullopt unless text is an even number of hexadecimal digits.
std::optional<std::vector<std::byte>> FromHex(std::string_view text);

struct ByteRun {
    std::size_t offset = 0;
    std::vector<std::byte> bytes;
};
// Where wanted differs from built: the runs of wanted's bytes that put
// built right. Both spans have the same size.
std::vector<ByteRun> DifferingRuns(std::span<const std::byte> wanted,
                                   std::span<const std::byte> built);

}  // namespace profile_formats
