// Names of the virtual keys a macro step presses, as a US keyboard labels
// them, and of the built-in shortcuts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace profile_formats {

// The key's name, or nullopt for a code without one.
std::optional<std::string_view> KeyName(std::uint8_t vk);
// The code of a name (letters in either case), or nullopt.
std::optional<std::uint8_t> KeyFromName(std::string_view name);

// Shortcut codes 193..212 that do something have a name; the others do not.
std::optional<std::string_view> ShortcutName(std::uint8_t code);
std::optional<std::uint8_t> ShortcutFromName(std::string_view name);

}  // namespace profile_formats
