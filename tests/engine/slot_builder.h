// Builds key slots for the engine's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/agent_state.h"
#include "engine/key_slot.h"
#include "engine/macro_step.h"

namespace engine_test {

// Turns a short list of code and value pairs into an agent state that a test can play.
// StateWithSlot makes the state and fills one slot inside WithKeySlots, and SetSteps copies the
// pairs into that slot's macro.
struct Step {
    std::uint8_t vk;
    std::uint16_t value;
};

inline void SetSteps(engine::KeySlot& slot, std::initializer_list<Step> steps) {
    std::size_t i = 0;
    for (const Step& step : steps) {
        slot.macro[i++] = engine::MacroStep{step.vk, 0, step.value};
    }
    // Two steps put the end step at index 2. A list of exactly kMacroSteps fills the array and
    // gets no end step.
    if (i < engine::kMacroSteps) {
        slot.macro[i] = engine::MacroStep{engine::kStepEnd, 0, 0};
    }
}

// A fresh state whose slot (mode, key) holds the steps and postDelay.
inline std::unique_ptr<engine::AgentState> StateWithSlot(std::uint32_t mode, std::uint32_t key,
                                                         std::initializer_list<Step> steps,
                                                         std::uint16_t postDelay) {
    auto state = std::make_unique<engine::AgentState>();
    state->WithKeySlots([&](engine::KeySlotTable& table) {
        // The mode is the outer index: (2, 4) is slots[2][4].
        engine::KeySlot& slot = table.slots[mode][key];
        slot.keyIndex = static_cast<std::uint8_t>(key);
        slot.action = engine::ActionMacro;
        SetSteps(slot, steps);
        slot.postDelay = postDelay;
    });
    return state;
}

}  // namespace engine_test
