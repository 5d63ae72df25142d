// A windowed program of which a session runs one copy at a time.
#pragma once

#include <windows.h>

#include "shipped/win_window/message_loop.h"
#include "unique.h"

namespace win_window {

// Holds the session's mutex `mutexName` while the program runs. A copy
// started while another holds it (or that cannot make the mutex) calls
// `onAlreadyRunning` and ends with 0. Otherwise `makeWindow` makes the
// program's window and returns its owner, which tests false when the window
// could not be made (the program ends with 1); the message loop then runs
// until WM_QUIT. The window is destroyed before the mutex is released, so
// that a copy which then starts finds no window of this one.
template <class MakeWindow, class OnAlreadyRunning>
int RunSingleInstance(const wchar_t* mutexName, MakeWindow makeWindow,
                      OnAlreadyRunning onAlreadyRunning) {
    const platform::win32::KernelHandle mutex(::CreateMutexW(nullptr, FALSE, mutexName));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        onAlreadyRunning();
        return 0;
    }
    const auto window = makeWindow();
    if (!window) {
        return 1;
    }
    return RunMessageLoop();
}

template <class MakeWindow>
int RunSingleInstance(const wchar_t* mutexName, MakeWindow makeWindow) {
    return RunSingleInstance(mutexName, makeWindow, [] {});
}

}  // namespace win_window
