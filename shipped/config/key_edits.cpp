/*
 * Edits the macro steps and settings of one key slot in place. Steps stand at the front of a fixed
 * array and end at the first end step or, in a full macro, at the end of the array, so StepCount
 * works out the length whenever it is needed. The insert, replace, delete and move operations
 * check positions against that count before they write. RecordKey, ChangeStep and InsertShortcut
 * first settle what a step may hold and then go through those operations.
 */
#include "shipped/config/key_edits.h"

#include <algorithm>
#include <cstring>

#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "shipped/profile_formats/key_names.h"

namespace config_model {

std::size_t StepCount(const engine::KeySlot& slot) {
    for (std::size_t i = 0; i < engine::kMacroSteps; ++i) {
        if (slot.macro[i].vk == engine::kStepEnd) {
            return i;
        }
    }
    return engine::kMacroSteps;
}

void SetAction(engine::KeySlot& slot, engine::KeyAction action) {
    slot.action = action;
}

void SetPlayMode(engine::KeySlot& slot, engine::PlayMode mode, std::uint16_t repeatCount) {
    // A mode above PlayToggle is stored as PlayToggle. Outside PlayRepeatCount the old count stays
    // in the slot and is there again when the mode returns to it.
    slot.playMode = std::min<std::uint8_t>(mode, engine::PlayToggle);
    if (mode == engine::PlayRepeatCount) {
        slot.repeatCount = std::max<std::uint16_t>(repeatCount, 1);
    }
}

void SetDelayMode(engine::KeySlot& slot, engine::DelayMode mode, std::uint16_t fixedMs,
                  std::uint16_t randomMaxMs) {
    slot.delayMode = std::min<std::uint8_t>(mode, engine::DelayRandom);
    // Just the figure that belongs to the chosen mode is written; the other one keeps its last
    // value.
    if (mode == engine::DelayFixed) {
        slot.fixedDelay = fixedMs;
    }
    if (mode == engine::DelayRandom) {
        slot.randomDelayMax = randomMaxMs;
    }
}

void SetPostDelay(engine::KeySlot& slot, std::uint16_t ms) {
    slot.postDelay = ms;
}

bool SetProgram(engine::KeySlot& slot, std::u16string_view target) {
    engine::SetText(slot.programPath, target);
    // One unit is left for the terminator, so a target of exactly kTextUnits units already counts
    // as cut.
    return target.size() < engine::kTextUnits;
}

void SetHoldKey(engine::KeySlot& slot, std::uint8_t vk) {
    if (vk == engine::kStepEnd || vk == engine::kStepDelay) {
        return;
    }
    // In an empty macro the end step stands in place 0, where the key is about to go. Without a
    // new end step in place 1, whatever was left behind there would count as steps.
    if (StepCount(slot) == 0) {
        slot.macro[1] = {};
    }
    slot.macro[0].vk = vk;
    slot.macro[0].value = engine::kKeyDown;
}

bool InsertStep(engine::KeySlot& slot, std::size_t at, engine::MacroStep step) {
    const std::size_t count = StepCount(slot);
    // Equality with count passes for `at`, which appends, but a full array is refused because the
    // shift below needs a free place.
    if (step.vk == engine::kStepEnd || at > count || count >= engine::kMacroSteps) {
        return false;
    }
    // With 5 steps and at 2, steps 2 to 4 move to 3 to 5 and the end step goes to place 6. The
    // ranges overlap, hence memmove. A step that takes the last place leaves no end step; the
    // array's end then ends the macro.
    std::memmove(&slot.macro[at + 1], &slot.macro[at], (count - at) * sizeof(engine::MacroStep));
    slot.macro[at] = step;
    if (count + 1 < engine::kMacroSteps) {
        slot.macro[count + 1] = {};
    }
    return true;
}

bool ReplaceStep(engine::KeySlot& slot, std::size_t at, engine::MacroStep step) {
    if (step.vk == engine::kStepEnd || at >= StepCount(slot)) {
        return false;
    }
    slot.macro[at] = step;
    return true;
}

bool DeleteStep(engine::KeySlot& slot, std::size_t at) {
    const std::size_t count = StepCount(slot);
    if (at >= count) {
        return false;
    }
    // With 5 steps and at 1, steps 2 to 4 move to 1 to 3 and place 4 becomes the end step. For the
    // last step the length is zero and only the clearing matters.
    std::memmove(&slot.macro[at], &slot.macro[at + 1],
                 (count - at - 1) * sizeof(engine::MacroStep));
    slot.macro[count - 1] = {};
    return true;
}

bool MoveStep(engine::KeySlot& slot, std::size_t from, std::size_t to) {
    const std::size_t count = StepCount(slot);
    if (from >= count || to >= count) {
        return false;
    }
    engine::MacroStep* first = &slot.macro[0];
    // Rotating just the span between the two places keeps the others in order. From A B C D,
    // moving 1 to 3 gives A C D B, and moving 3 to 1 gives A D B C. Equal places rotate nothing.
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
    return true;
}

void ClearSteps(engine::KeySlot& slot) {
    std::memset(slot.macro, 0, sizeof slot.macro);
}

namespace {

bool PlaysSomething(std::uint8_t code) {
    // A code inside the shortcut range may still have no name; such a code is refused too.
    return engine::IsShortcutCode(code) && profile_formats::ShortcutName(code).has_value();
}

bool IsKey(std::uint8_t vk) {
    return vk != engine::kStepEnd && vk != engine::kStepDelay && !engine::IsShortcutCode(vk);
}

}  // namespace

bool InsertShortcut(engine::KeySlot& slot, std::size_t at, std::uint8_t code) {
    return PlaysSomething(code) && InsertStep(slot, at, {code, 0, 0});
}

StepFields FieldsOf(const engine::MacroStep& step) {
    if (step.vk == engine::kStepDelay) {
        return {.delayMs = step.value};
    }
    if (engine::IsShortcutCode(step.vk)) {
        return {.shortcut = step.vk};
    }
    return {.key = step.vk, .up = step.value == engine::kKeyUp};
}

bool ChangeStep(engine::KeySlot& slot, std::size_t at, const StepFields& fields) {
    if (at >= StepCount(slot)) {
        return false;
    }
    const engine::MacroStep& old = slot.macro[at];
    if (old.vk == engine::kStepDelay) {
        // The new step is complete before ReplaceStep overwrites the one `old` refers to. The
        // reserved field is carried over unchanged.
        return ReplaceStep(slot, at, {engine::kStepDelay, old.reserved, fields.delayMs});
    }
    if (engine::IsShortcutCode(old.vk)) {
        return PlaysSomething(fields.shortcut) &&
               ReplaceStep(slot, at, {fields.shortcut, old.reserved, 0});
    }
    return IsKey(fields.key) &&
           ReplaceStep(slot, at,
                       {fields.key, old.reserved, fields.up ? engine::kKeyUp : engine::kKeyDown});
}

bool RecordKey(engine::KeySlot& slot, std::size_t& at, std::uint8_t vk, bool up,
               std::optional<std::uint32_t> msSincePrevious, std::uint32_t randomDraw) {
    if (vk == engine::kStepEnd || vk == engine::kStepDelay) {
        return false;
    }
    std::uint32_t delay = 0;
    if (msSincePrevious) {
        switch (slot.delayMode) {
            case engine::DelayRecorded:
                delay = *msSincePrevious;
                break;
            case engine::DelayFixed:
                delay = slot.fixedDelay;
                break;
            case engine::DelayRandom:
                // The added 1 makes the maximum itself reachable: with 100, a draw of 250 gives
                // 250 % 101 = 48. In 32 bits a maximum of 65535 gives the divisor 65536, and a
                // maximum of 0 gives 1.
                delay = randomDraw % (static_cast<std::uint32_t>(slot.randomDelayMax) + 1);
                break;
            default:
                break;
        }
    }
    // Room for the delay and the key is checked together, before either goes in, so a delay is not
    // left without its key. A delay of 0 takes no step.
    const std::size_t needed = delay > 0 ? 2 : 1;
    if (at > StepCount(slot) || StepCount(slot) + needed > engine::kMacroSteps) {
        return false;
    }
    if (delay > 0) {
        // A step's value has 16 bits: a pause of 70000 ms is stored as 65535.
        InsertStep(slot, at++,
                   {engine::kStepDelay, 0,
                    static_cast<std::uint16_t>(std::min<std::uint32_t>(delay, 65535))});
    }
    InsertStep(slot, at++, {vk, 0, up ? engine::kKeyUp : engine::kKeyDown});
    return true;
}

}  // namespace config_model
