// The key editor's operations on one key slot. Each keeps the slot within
// what the record can hold (1360 steps, 259-unit texts, the known play and
// delay modes), so whatever the editor leaves can be saved as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/key_slot.h"

namespace config_model {

// Steps before the first end step.
std::size_t StepCount(const engine::KeySlot& slot);

// Changing the action keeps the steps and program so that switching back
// loses nothing; a hold key gets the first key of the macro.
void SetAction(engine::KeySlot& slot, engine::KeyAction action);
// repeatCount is kept within 1..65535 for PlayRepeatCount.
void SetPlayMode(engine::KeySlot& slot, engine::PlayMode mode, std::uint16_t repeatCount);
void SetDelayMode(engine::KeySlot& slot, engine::DelayMode mode, std::uint16_t fixedMs,
                  std::uint16_t randomMaxMs);
void SetPostDelay(engine::KeySlot& slot, std::uint16_t ms);
// The target is cut to 259 units; false when it had to be.
bool SetProgram(engine::KeySlot& slot, std::u16string_view target);
// The held key: the first step becomes its press.
void SetHoldKey(engine::KeySlot& slot, std::uint8_t vk);

// at may equal the step count (append). False when the macro is full, at
// is past the end, or the step is an end step.
bool InsertStep(engine::KeySlot& slot, std::size_t at, engine::MacroStep step);
bool ReplaceStep(engine::KeySlot& slot, std::size_t at, engine::MacroStep step);
bool DeleteStep(engine::KeySlot& slot, std::size_t at);
// The step at `from` ends at `to`; the others keep their order.
bool MoveStep(engine::KeySlot& slot, std::size_t from, std::size_t to);
void ClearSteps(engine::KeySlot& slot);

// A built-in shortcut as a step at `at`. False for a code that does
// nothing when played, or when InsertStep would refuse.
bool InsertShortcut(engine::KeySlot& slot, std::size_t at, std::uint8_t code);

// What the step editor shows of one step. Which fields count follows the
// step's kind: a delay its time, a shortcut its code, a key step its key
// and direction.
struct StepFields {
    std::uint8_t key = 0;
    bool up = false;
    std::uint16_t delayMs = 0;
    std::uint8_t shortcut = 0;
};
StepFields FieldsOf(const engine::MacroStep& step);
// The step at `at` takes the fields of its own kind and stays of that kind.
// False, with nothing changed, when `at` is past the end or the field is
// no value of that kind (a delay or shortcut code as a key, a shortcut
// that does nothing).
bool ChangeStep(engine::KeySlot& slot, std::size_t at, const StepFields& fields);

// One key event recorded in the editor, inserted at `at` (which moves past
// what was inserted): before it, unless it is the first, a delay by the
// slot's delay mode: the time since the previous event, none, the fixed
// delay, or randomDraw bounded by the random maximum. False, with nothing
// inserted, when the macro has no room for all of it.
bool RecordKey(engine::KeySlot& slot, std::size_t& at, std::uint8_t vk, bool up,
               std::optional<std::uint32_t> msSincePrevious, std::uint32_t randomDraw);

}  // namespace config_model
