// The running agent as the tray program steers it: found afresh by its
// window title for every command, every send bounded in time, so that a
// hung agent never hangs the tray.
#pragma once

#include <cstdint>

namespace tray {

// How long the tray waits for the agent's answer to one message.
inline constexpr std::uint32_t kAgentAnswerMs = 2000;

bool AgentRunning();

// Each true when the agent took the command within kAgentAnswerMs.
// As the configuration program does it: stores the choice, then has the
// agent reload and show it on the on-screen display.
bool SelectProfile(std::uint32_t index);
// mode 0..2.
bool SelectMode(std::uint32_t mode);
// Stores the switch, then has the agent reload and apply it.
bool SwitchAgent(bool on);
// Posts the request; the agent holds its thread for the whole transfer and
// reports its progress to a window of the configuration program's class.
bool WriteProfile(std::uint32_t index);
// Posts WM_CLOSE: the agent's own shutdown leaves the keyboard working on
// its own, which ending its process would not.
bool CloseAgent();

}  // namespace tray
