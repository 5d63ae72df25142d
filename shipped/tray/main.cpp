// QvlIcon.exe: the agent's icon in the notification area, and its menu.
#include <windows.h>

#include "shipped/tray/tray_messages.h"
#include "shipped/tray/tray_settings.h"
#include "shipped/tray/tray_window.h"
#include "unique.h"

namespace {

// One icon per session: the agent starts the program at its start and on
// every attach of the keyboard.
constexpr wchar_t kInstanceMutex[] = L"Local\\QuorvelTrayIcon.Instance";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const platform::win32::KernelHandle mutex(::CreateMutexW(nullptr, FALSE, kInstanceMutex));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        // The first instance looks afresh at what the agent does.
        if (const HWND first =
                ::FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(tray::kWindowTitle))) {
            ::PostMessageW(first, tray::kTrayHandOver, 0, 0);
        }
        return 0;
    }
    // The agent never starts a hidden icon: a start while it is hidden is
    // the player's, asking for it back.
    if (tray::TrayHidden()) {
        tray::StoreTrayHidden(false);
    }
    tray::TrayWindow window;
    if (!window.create(instance)) {
        return 1;
    }
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
