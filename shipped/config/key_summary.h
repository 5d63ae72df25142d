// The one line the G-key list shows for an assignment, and the names the
// macro step list shows, so a player reads what a key does without opening
// the editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/key_slot.h"

namespace config_model {

// "Macro, 12 steps, while held", "Hold Left Ctrl", "Open notepad.exe",
// "Nothing".
std::u16string KeySummary(const engine::KeySlot& slot);
// "A down", "Left Shift up", "Delay 50 ms", "Copy".
std::u16string StepText(const engine::MacroStep& step);
// A key as a person reads it: "Left Ctrl", "F5", "Key 0xE8" for a code
// without a name.
std::u16string KeyDisplayName(std::uint8_t vk);

// The built-in shortcuts a player can add, in code order, each named as the
// step list shows it; codes that do nothing are left out.
struct ShortcutChoice {
    std::uint8_t code;
    std::u16string name;
};
std::vector<ShortcutChoice> ShortcutChoices();

}  // namespace config_model
