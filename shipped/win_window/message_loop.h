// The message loop of a windowed program's one thread.
#pragma once

#include <windows.h>

namespace win_window {

// Dispatches the thread's messages until WM_QUIT and returns its exit code.
// With a `dialog` window, Tab and the arrow keys move between its controls
// as in a dialog.
inline int RunMessageLoop(HWND dialog = nullptr) {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (dialog != nullptr && ::IsDialogMessageW(dialog, &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace win_window
