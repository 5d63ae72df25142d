#include "engine/agent_state.h"

#include <cstring>

namespace engine {

bool AgentState::SetCurrentMode(std::uint32_t mode) noexcept {
    if (!IsValidMode(mode)) {
        return false;
    }
    currentMode_.store(mode);
    return true;
}

bool AgentState::SetCurrentProfile(std::uint32_t profile) noexcept {
    if (!IsValidProfile(profile)) {
        return false;
    }
    currentProfile_.store(profile);
    return true;
}

bool AgentState::CopyMacro(std::uint32_t mode, std::uint32_t key, MacroSteps& out) const {
    const std::lock_guard lock(slotsMutex_);
    const KeySlot* slot = SlotAt(keySlots_, mode, key);
    if (slot == nullptr) {
        return false;
    }
    static_assert(sizeof(out) == sizeof(slot->macro));
    std::memcpy(out.data(), slot->macro, sizeof(out));
    return true;
}

std::optional<SlotSettings> AgentState::ReadSlotSettings(std::uint32_t mode,
                                                         std::uint32_t key) const {
    const std::lock_guard lock(slotsMutex_);
    const KeySlot* slot = SlotAt(keySlots_, mode, key);
    if (slot == nullptr) {
        return std::nullopt;
    }
    SlotSettings settings;
    settings.keyIndex = slot->keyIndex;
    settings.action = slot->action;
    settings.playMode = slot->playMode;
    settings.firstVk = slot->macro[0].vk;
    settings.repeatCount = slot->repeatCount;
    settings.postDelay = slot->postDelay;
    return settings;
}

void AgentState::CopyKeySlots(KeySlotTable& out) const {
    const std::lock_guard lock(slotsMutex_);
    std::memcpy(&out, &keySlots_, sizeof(KeySlotTable));
}

void AgentState::ReplaceKeySlots(const KeySlotTable& table) {
    const std::lock_guard lock(slotsMutex_);
    std::memmove(&keySlots_, &table, sizeof(KeySlotTable));
}

AgentState& TheAgentState() noexcept {
    // Made on first use, so no other global's constructor can find it unmade,
    // and never destroyed: a playback job that outlasts the agent's bounded
    // wait for it must not find its lock gone while the process ends.
    static auto* const state = new AgentState;
    return *state;
}

}  // namespace engine
