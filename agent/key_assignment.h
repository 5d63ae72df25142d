// What a G-key press does: the action of the key's slot in the current mode.
// Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/agent_state.h"

namespace agent {

class CHalvoHidDlg;

// The fields of a KeySlot that a press acts on, copied out under the slot
// lock so that the slot may be replaced while the action runs.
struct KeyAssignment {
    std::uint32_t position = 0;  // the G-key pressed, 0..5
    std::uint8_t keyIndex = 0;   // as stored: may lie outside 0..5
    std::uint8_t action = engine::ActionNone;
    std::uint8_t playMode = engine::PlayOnce;
    std::u16string programPath;
};

// nullopt when mode or key is out of range.
std::optional<KeyAssignment> ReadKeyAssignment(const engine::AgentState& state, std::uint32_t mode,
                                               std::uint32_t key);

// Ends toggled repetitions, then plays, launches or holds as the slot says;
// nothing while the agent is disabled.
void RunKeyAssignment(const KeyAssignment& slot, CHalvoHidDlg& window);

// The macro branch, by play mode: PlayOnce plays here before returning; the
// repeating modes go to the playback worker.
void PlayMacroAssignment(const KeyAssignment& slot);

}  // namespace agent
