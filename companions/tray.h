// The tray-icon program: started by the agent (unless "DisableTray" is set)
// and told whether the keyboard is attached. Window thread only.
#pragma once

namespace companions {

// Opens "QvlIcon.exe" from the agent's directory with the shell verb "open",
// unless "DisableTray" in the parent of the settings key is nonzero. Does
// not test whether the program already runs: every call starts it again.
void LaunchTrayProgram();

// Posts WM_TRAY_DEVICE_PRESENCE (1 attached, 0 removed) to the tray window
// when there is one. No readiness query.
void NotifyTrayPresence(bool attached);

}  // namespace companions
