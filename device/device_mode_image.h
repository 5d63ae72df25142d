// One mode's six key assignments translated into the keyboard's records:
// the macro directory with the macro data it points into, and the play
// kinds.
//
// The data must fit the request's 8194-byte data field. Keys are placed in
// order; a key whose bytes no longer fit becomes an empty macro entry (kind
// 0x20, length 0) and later keys that still fit are placed after the ones
// before it. So no stream is ever cut, the directory never points past the
// data, and no 16-bit offset or length can wrap.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/device_mode_records.h"
#include "engine/key_slot.h"
#include "platform/input.h"

namespace device {

using ModeSlots = std::span<const engine::KeySlot, engine::kKeysPerMode>;

struct MacroLayout {
    MacroDirectory directory;
    std::vector<std::uint8_t> data;  // at most kRequestDataBytes
};

// Virtual keys are translated under layout.
MacroLayout BuildMacroLayout(ModeSlots slots, platform::KeyboardLayout layout);

// Taken from every slot's playMode, whatever the key's action.
PlayKindTable BuildPlayKinds(ModeSlots slots);

}  // namespace device
