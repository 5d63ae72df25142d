// D73Config.exe: the window in which a player sets up profiles, G-keys,
// macros and lighting for the agent.
#include "shipped/config/main_window.h"
// windows.h first, through main_window.h.
#include <commctrl.h>

#include "shipped/win_window/message_loop.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                       ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // A second copy would save over the first one's edits; bring that one up.
    const std::wstring cls = win_ui::Wide(u"QuorvelMainframeClassName");
    if (HWND running = FindWindowW(cls.c_str(), nullptr)) {
        ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
        return 0;
    }
    if (!MainWindow::Register()) {
        return 1;
    }
    HWND window = MainWindow::Open(show);
    if (window == nullptr) {
        return 1;
    }
    // Tab and the arrow keys move between the controls as in a dialog.
    return win_window::RunMessageLoop(window);
}
