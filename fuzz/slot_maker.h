// Key assignments made from two bytes, so that a short input reaches every
// kind of play (once, counted, while held, toggled, hold key, launch) and
// the macros that are hard to get right: a key pressed and never released,
// long pauses, shortcut codes.
#pragma once

#include <cstdint>

#include "engine/key_slot.h"

namespace fuzz {

enum class SlotKind : std::uint8_t {
    None,
    TypeOnce,
    TypeCounted,
    TypeWhileHeld,
    TypeToggled,
    HoldKey,
    Launch,
    PressOnly,     // a key down with no key up, in any play mode
    LongPause,     // a key held across a long delay step, in any play mode
    ShortcutCode,  // a shortcut step, in any play mode
    Count,
};

// Overwrites slot with the assignment kind makes from param; its key index
// is key, its recording settings come from param as well.
void MakeSlot(engine::KeySlot& slot, std::uint32_t key, SlotKind kind, std::uint8_t param);

}  // namespace fuzz
