// The user's desktop: foreground, screen saver, session notices, common
// controls, workstation lock.

#include "platform/desktop.h"
#include "win32_api.h"

#include <commctrl.h>
#include <wtsapi32.h>

namespace platform {

// Thin wrappers that turn the platform's window handles into HWNDs, call one user32, session or
// common-controls function each, and reduce its BOOL to a bool. They keep no state, so pairing a
// register or attach with its undoing is the caller's job.
WindowHandle foregroundWindow() {
    return win32::fromHwnd(::GetForegroundWindow());
}

bool setForegroundWindow(WindowHandle window) {
    return ::SetForegroundWindow(win32::toHwnd(window)) != FALSE;
}

bool attachThreadInput(ThreadId from, ThreadId to, bool attach) {
    return ::AttachThreadInput(from, to, attach ? TRUE : FALSE) != FALSE;
}

// An empty result means the query failed, which callers can thus tell from a saver that is not
// running.
std::optional<bool> screenSaverRunning() {
    BOOL running = FALSE;
    if (::SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0) == FALSE) {
        return std::nullopt;
    }
    return running != FALSE;
}

bool registerSessionNotification(WindowHandle window) {
    return ::WTSRegisterSessionNotification(win32::toHwnd(window), NOTIFY_FOR_THIS_SESSION) !=
           FALSE;
}

bool unregisterSessionNotification(WindowHandle window) {
    return ::WTSUnRegisterSessionNotification(win32::toHwnd(window)) != FALSE;
}

bool initCommonControls() {
    INITCOMMONCONTROLSEX controls{};
    static_assert(sizeof(controls) == 8);
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    return ::InitCommonControlsEx(&controls) != FALSE;
}

// True means only that locking was started; it completes asynchronously.
bool lockWorkStation() {
    return ::LockWorkStation() != FALSE;
}

}  // namespace platform
