// Conversions between the UTF-16 of the platform interfaces and the stored
// text fields, and the UTF-8 of Linux, the XML parser and JSON files.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Unpaired surrogates become U+FFFD, as Windows' own conversion does.
std::string toUtf8(std::u16string_view text);
// nullopt when text holds an unpaired surrogate, which UTF-8 cannot carry.
std::optional<std::string> toUtf8Exact(std::u16string_view text);
// nullopt unless text is well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF).
std::optional<std::u16string> fromUtf8(std::string_view text);
// UTF-16 bytes with the given byte order to UTF-8; nullopt for an odd length
// or an unpaired surrogate.
std::optional<std::string> utf16BytesToUtf8(std::span<const unsigned char> bytes, bool bigEndian);

}  // namespace platform
