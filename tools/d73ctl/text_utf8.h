// The UTF-16 of the stored text fields and the UTF-8 of the JSON file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace d73ctl {

// nullopt when text holds a lone surrogate, which UTF-8 cannot carry.
std::optional<std::string> ToUtf8(std::u16string_view text);
// nullopt unless text is well-formed UTF-8.
std::optional<std::u16string> ToUtf16(std::string_view text);

}  // namespace d73ctl
