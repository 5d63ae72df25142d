// The on-screen display program: shows short texts, started by the agent
// when a text is to be shown and its window is missing. Window thread only;
// a text can block the caller for up to 2.5 s while the program comes up.
#pragma once

#include <string_view>

#include "engine/agent_state.h"

namespace companions {

// Starts between attempts to bring the program up.
inline constexpr int kOsdStartAttempts = 5;
inline constexpr std::uint32_t kOsdStartWaitMs = 500;
// How long a text waits for the display program to take it; a program that
// stopped reading messages must not stop the agent's window with it.
inline constexpr std::uint32_t kOsdSendTimeoutMs = 200;

// Sends text in an OsdTextRecord to the display window, first starting
// "OSD.exe" from the agent's directory up to five times, 500 ms apart, while
// the window is missing. Gives up silently, also when the program does not
// take the text within kOsdSendTimeoutMs.
void ShowOsdText(std::u16string_view text);

// " <profile name> | M<mode number>" of the current profile and mode, when
// osdEnabled is set.
void ShowProfileOsd(const engine::AgentState& state);
void ShowProfileOsd();

// Asks the display window, if there is one, to close (at shut-down).
void CloseOsd();

}  // namespace companions
