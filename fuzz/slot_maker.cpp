/*
 * Turns a kind and one parameter byte into a full key slot. MakeSlot clears the slot, sets the
 * defaults of a macro played once, then lets the kind's case change what differs and write its
 * steps through SetSteps. The same byte feeds the letter, the delays and the play mode, so these
 * vary together and not freely.
 */
#include "fuzz/slot_maker.h"

#include <cstring>
#include <initializer_list>

#include "engine/macro_step.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"

namespace fuzz {

namespace {

constexpr std::uint8_t kLetterA = 0x41;
constexpr std::uint8_t kLeftShift = 0xA0;
// Both ends count, hence the + 1: as a modulus it reaches each code from kFirstShortcut through
// kLastShortcut.
constexpr std::uint8_t kShortcutCodes = engine::kLastShortcut - engine::kFirstShortcut + 1;

struct Step {
    std::uint8_t vk;
    std::uint16_t value;
};

// Writes the steps from the start of the macro and an end step after them. The macro must have
// room for one step more than the list: six for the longest below.
void SetSteps(engine::KeySlot& slot, std::initializer_list<Step> steps) {
    std::size_t at = 0;
    for (const Step& step : steps) {
        slot.macro[at++] = engine::MacroStep{step.vk, 0, step.value};
    }
    slot.macro[at] = engine::MacroStep{engine::kStepEnd, 0, 0};
}

// Wraps through the 26 letter key codes: 27 gives 0x41 + 1, the B key.
std::uint8_t Letter(std::uint8_t param) {
    return static_cast<std::uint8_t>(kLetterA + param % 26);
}

}  // namespace

void MakeSlot(engine::KeySlot& slot, std::uint32_t key, SlotKind kind, std::uint8_t param) {
    // The slot is overwritten in place, so what a kind leaves unset, such as the program path,
    // must not survive from an earlier one.
    std::memset(&slot, 0, sizeof(slot));
    slot.keyIndex = static_cast<std::uint8_t>(key);
    slot.action = engine::ActionMacro;
    slot.playMode = engine::PlayOnce;
    slot.repeatCount = 1;
    // Recording into the slot uses every delay mode.
    slot.delayMode = static_cast<std::uint8_t>(param >> 6);
    // The low six bits give both delays, the top two the mode: 0xC5 gives mode 3, a fixed delay of
    // 50 and a random maximum of 100.
    slot.fixedDelay = static_cast<std::uint16_t>((param & 0x3F) * 10);
    slot.randomDelayMax = static_cast<std::uint16_t>((param & 0x3F) * 20);
    const std::uint8_t letter = Letter(param);
    const auto anyMode = static_cast<std::uint8_t>(param % 4);
    switch (kind) {
        case SlotKind::None:
        case SlotKind::Count:
            slot.action = engine::ActionNone;
            break;
        case SlotKind::TypeOnce:
            SetSteps(
                slot,
                {{letter, engine::kKeyDown}, {engine::kStepDelay, 20}, {letter, engine::kKeyUp}});
            slot.postDelay = static_cast<std::uint16_t>(param % 4 * 10);
            break;
        case SlotKind::TypeCounted:
            SetSteps(slot, {{letter, engine::kKeyDown}, {letter, engine::kKeyUp}});
            slot.playMode = engine::PlayRepeatCount;
            slot.repeatCount = static_cast<std::uint16_t>(1 + param % 5);
            break;
        case SlotKind::TypeWhileHeld:
            SetSteps(slot, {{kLeftShift, engine::kKeyDown},
                            {letter, engine::kKeyDown},
                            {engine::kStepDelay, 30},
                            {letter, engine::kKeyUp},
                            {kLeftShift, engine::kKeyUp}});
            slot.playMode = engine::PlayWhileHeld;
            break;
        case SlotKind::TypeToggled:
            SetSteps(
                slot,
                {{letter, engine::kKeyDown}, {engine::kStepDelay, 25}, {letter, engine::kKeyUp}});
            slot.playMode = engine::PlayToggle;
            break;
        case SlotKind::HoldKey:
            slot.action = engine::ActionHoldKey;
            SetSteps(slot, {{param & 1 ? kLeftShift : letter, engine::kKeyDown}});
            break;
        case SlotKind::Launch:
            slot.action = engine::ActionLaunch;
            engine::SetText(slot.programPath, param & 1 ? u"notepad.exe" : u"C:\\Games\\game.exe");
            break;
        case SlotKind::PressOnly:
            SetSteps(slot, {{letter, engine::kKeyDown}});
            slot.playMode = anyMode;
            // Matters when anyMode comes out as the counted mode: the second round then presses a
            // key that the macro itself never released.
            slot.repeatCount = 2;
            break;
        case SlotKind::LongPause:
            // Up to 15.75 s, across many of an input's events. Longer ones
            // added no state, only time: the play-out waits each one out in
            // the worker's quarter-second wakes.
            SetSteps(slot, {{letter, engine::kKeyDown},
                            {engine::kStepDelay, static_cast<std::uint16_t>(param % 64 * 250)},
                            {letter, engine::kKeyUp}});
            // anyMode comes from the low two bits, which also shape the pause: 5 gives mode 1 with
            // a pause of 1250, 64 gives mode 0 with a pause of 0.
            slot.playMode = anyMode;
            slot.repeatCount = 2;
            break;
        case SlotKind::ShortcutCode:
            SetSteps(
                slot,
                {{static_cast<std::uint8_t>(engine::kFirstShortcut + param % kShortcutCodes), 1}});
            slot.playMode = anyMode;
            slot.repeatCount = 2;
            break;
    }
}

}  // namespace fuzz
