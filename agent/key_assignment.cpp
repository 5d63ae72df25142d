#include "agent/key_assignment.h"

#include "agent/halvo_hid_dlg.h"
#include "companions/companion_names.h"
#include "companions/config_program.h"
#include "engine/executor.h"
#include "engine/playback_worker.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "platform/launch.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace agent {

namespace {

// The worker still sees the raised flag if it happens to poll in this time;
// the hold count is what reliably ends a running hold.
constexpr std::uint32_t kReleasePulseMs = 1;

void PostToWorker(const engine::AgentState& state, std::uint32_t message, std::uint32_t mode,
                  std::uint8_t key) {
    platform::postThreadMessage(state.workerThreadId, message, mode, key);
}

// Ends every toggled repetition, up to the pressed key's own: true when the
// pressed key's repetition was running, and the press only stopped it.
bool StopToggles(engine::AgentState& state, std::uint8_t pressedKey) {
    for (std::uint32_t key = 0; key < engine::kKeysPerMode; ++key) {
        if (state.toggleActive[key].exchange(0) != 0 && key == pressedKey) {
            return true;
        }
    }
    return false;
}

// The program or document opens in front: the agent's thread borrows the
// foreground from the window that has it, which Windows lets only the
// foreground thread's input partners do.
void Launch(const KeyAssignment& slot, const CHalvoHidDlg& window) {
    const platform::WindowHandle foreground = platform::foregroundWindow();
    const platform::ThreadId foregroundThread = platform::windowThreadProcessId(foreground);
    const platform::ThreadId ownThread = platform::windowThreadProcessId(window.GetSafeHwnd());
    platform::attachThreadInput(foregroundThread, ownThread, true);
    platform::setForegroundWindow(window.GetSafeHwnd());
    if (!platform::shellOpen(slot.programPath, platform::kShowNormal)) {
        // Nothing opened to take the foreground: the player's typing must
        // not go on into the hidden agent window.
        platform::setForegroundWindow(foreground);
    }
    platform::attachThreadInput(foregroundThread, ownThread, false);
}

void Hold(const KeyAssignment& slot, CHalvoHidDlg& window) {
    engine::AgentState& state = engine::TheAgentState();
    state.releaseHeldKey.store(1);
    platform::sleepMs(kReleasePulseMs);
    state.releaseHeldKey.store(0);
    state.holdsPosted.fetch_add(1);
    if (!platform::postThreadMessage(state.workerThreadId, engine::TM_HOLD_KEY, state.CurrentMode(),
                                     slot.keyIndex)) {
        state.holdsPosted.fetch_sub(1);
        return;
    }
    // The key pressed, not the slot's stored index: only its release can
    // end this hold.
    window.m_holdKey = static_cast<std::int32_t>(slot.position);
}

}  // namespace

std::optional<KeyAssignment> ReadKeyAssignment(const engine::AgentState& state, std::uint32_t mode,
                                               std::uint32_t key) {
    return state.ReadKeySlots(
        [&](const engine::KeySlotTable& table) -> std::optional<KeyAssignment> {
            const engine::KeySlot* slot = engine::SlotAt(table, mode, key);
            if (slot == nullptr) {
                return std::nullopt;
            }
            return KeyAssignment{key, slot->keyIndex, slot->action, slot->playMode,
                                 std::u16string(engine::TextView(slot->programPath).view())};
        });
}

void RunKeyAssignment(const KeyAssignment& slot, CHalvoHidDlg& window) {
    engine::AgentState& state = engine::TheAgentState();
    if (state.config.agentDisabled != 0) {
        return;
    }
    if (StopToggles(state, slot.keyIndex)) {
        return;
    }
    switch (slot.action) {
        case engine::ActionMacro:
            PlayMacroAssignment(slot);
            break;
        case engine::ActionLaunch:
            Launch(slot, window);
            break;
        case engine::ActionHoldKey:
            Hold(slot, window);
            break;
        default:
            break;
    }
}

void PlayMacroAssignment(const KeyAssignment& slot) {
    engine::AgentState& state = engine::TheAgentState();
    const std::uint32_t mode = state.CurrentMode();
    switch (slot.playMode) {
        case engine::PlayOnce:
            companions::NotifyMacroState(slot.keyIndex, true);
            engine::PlayKeySlot(state, slot.keyIndex, mode);
            companions::NotifyMacroState(slot.keyIndex, false);
            break;
        case engine::PlayRepeatCount:
        case engine::PlayWhileHeld:
            PostToWorker(state, engine::TM_PLAY_SLOT, mode, slot.keyIndex);
            break;
        case engine::PlayToggle:
            // A stored key index outside 0..5 has no flag; the worker drops
            // its message.
            if (engine::IsValidKey(slot.keyIndex)) {
                state.toggleActive[slot.keyIndex].store(1);
            }
            PostToWorker(state, engine::TM_PLAY_SLOT, mode, slot.keyIndex);
            break;
        default:
            break;
    }
}

}  // namespace agent
