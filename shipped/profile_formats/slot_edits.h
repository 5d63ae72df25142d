// What one small edit does to a key slot: the assignments a person makes in
// one step from d73ctl or the configuration window. Each replaces the
// slot's action, macro and program and keeps its play and delay settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/key_slot.h"

namespace profile_formats {

// A macro that types text (UTF-8) on a US keyboard layout: each character's
// key pressed and released, with Shift held around those that need it.
// Returns an empty string, or why the text cannot be typed (a character no
// key of the layout types, or more steps than a macro holds).
std::string AssignText(engine::KeySlot& slot, std::string_view text);
// One press and release of vk.
void AssignTap(engine::KeySlot& slot, std::uint8_t vk);
// vk held down while the G-key is.
void AssignHold(engine::KeySlot& slot, std::uint8_t vk);
// The program, document or other target opened with the shell.
void AssignLaunch(engine::KeySlot& slot, std::u16string_view target);

}  // namespace profile_formats
