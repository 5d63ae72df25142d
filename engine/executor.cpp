#include "engine/executor.h"

#include "engine/basic_function.h"
#include "engine/key_synthesis.h"
#include "engine/macro_step.h"
#include "engine/pacer.h"
#include "engine/shortcut_code.h"

namespace engine {

namespace {

void PlayStep(const MacroStep& step, Pacer& pacer) {
    if (step.vk == kStepDelay) {
        if (step.value >= kMinDelayMs) {
            pacer.Pause(step.value);
        }
    } else if (IsShortcutCode(step.vk)) {
        RunShortcut(step.vk, pacer);
    } else {
        SendKey(step.vk, step.value == kKeyDown);
    }
}

}  // namespace

std::int32_t PlayKeySlot(AgentState& state, std::uint32_t key, std::uint32_t mode) {
    Pacer pacer;
    return PlayKeySlot(state, key, mode, pacer);
}

std::int32_t PlayKeySlot(AgentState& state, std::uint32_t key, std::uint32_t mode, Pacer& pacer) {
    if (!IsValidKey(key) || !IsValidMode(mode)) {
        return 0;
    }
    // A private copy on this thread's stack: a reload or a recording during
    // the play changes only later plays.
    MacroSteps steps;
    state.CopyMacro(mode, key, steps);

    for (const MacroStep& step : steps) {
        if (step.vk == kStepEnd || pacer.Abandoned()) {
            break;
        }
        PlayStep(step, pacer);
    }
    // postDelay comes from the slot as it is now, not from the copy.
    const auto settings = state.ReadSlotSettings(mode, key);
    if (settings && settings->postDelay != 0) {
        pacer.Pause(settings->postDelay);
    }
    return 1;
}

std::int32_t PlayKeySlot(std::uint32_t key, std::uint32_t mode) {
    return PlayKeySlot(TheAgentState(), key, mode);
}

}  // namespace engine
