// The keyboard's backlight level as the main window shows it. The keyboard
// sets the level itself; the agent records it when the keyboard attaches
// and passes on each backlight key, so the window only shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace config_model {

// The level a backlight key reports, nullopt for any other device event.
std::optional<std::uint32_t> BacklightOfEvent(std::uint32_t code);
// "Backlight: level 2 of 3"; "Backlight: not known" without a level or
// without a keyboard, whose level nobody can know.
std::u16string BacklightText(std::optional<std::uint32_t> level, bool keyboardAttached);

}  // namespace config_model
