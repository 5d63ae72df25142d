// The user's desktop: foreground window, screen saver, session notices,
// common controls and the workstation lock.
#pragma once

#include <optional>

#include "platform/types.h"

namespace platform {

WindowHandle foregroundWindow();                                  // GetForegroundWindow
bool setForegroundWindow(WindowHandle window);                    // SetForegroundWindow
bool attachThreadInput(ThreadId from, ThreadId to, bool attach);  // AttachThreadInput

// SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING); nullopt when the call fails.
std::optional<bool> screenSaverRunning();

// WTSRegisterSessionNotification(NOTIFY_FOR_THIS_SESSION) and its undoing:
// the window then receives WM_WTSSESSION_CHANGE.
bool registerSessionNotification(WindowHandle window);
bool unregisterSessionNotification(WindowHandle window);

// InitCommonControlsEx with ICC_WIN95_CLASSES.
bool initCommonControls();

// LockWorkStation: locks the session at once.
bool lockWorkStation();

}  // namespace platform
