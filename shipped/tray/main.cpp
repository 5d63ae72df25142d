// QvlIcon.exe: the agent's icon in the notification area, and its menu.
#include <windows.h>

#include <memory>

#include "shipped/tray/tray_messages.h"
#include "shipped/tray/tray_settings.h"
#include "shipped/tray/tray_window.h"
#include "shipped/win_window/single_instance.h"

namespace {

// One icon per session: the agent starts the program at its start and on
// every attach of the keyboard.
constexpr wchar_t kInstanceMutex[] = L"Local\\QuorvelTrayIcon.Instance";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return win_window::RunSingleInstance(
        kInstanceMutex,
        [instance] {
            // The agent never starts a hidden icon: a start while it is
            // hidden is the player's, asking for it back.
            if (tray::TrayHidden()) {
                tray::StoreTrayHidden(false);
            }
            auto window = std::make_unique<tray::TrayWindow>();
            return window->create(instance) ? std::move(window) : nullptr;
        },
        [] {
            // The first instance looks afresh at what the agent does.
            if (const HWND first =
                    ::FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(tray::kWindowTitle))) {
                ::PostMessageW(first, tray::kTrayHandOver, 0, 0);
            }
        });
}
