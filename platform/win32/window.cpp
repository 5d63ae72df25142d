// Windows and timers.
#include "platform/window.h"

#include <string>

#include "win32_api.h"
#include "window_class.h"

namespace platform {

// The window keeps only the handler's address, so the handler must outlive it: routeToHandler goes
// on using it up to WM_NCDESTROY.
WindowHandle createWindow(const WindowSpec& params, WindowHandler& handler) {
    const std::wstring className = params.className.empty()
                                       ? std::wstring(win32::kDefaultWindowClass)
                                       : win32::toWide(params.className);
    if (!win32::ensureWindowClass(className)) {
        return WindowHandle::None;
    }
    const std::wstring title = win32::toWide(params.title);
    // Messages reach the handler before this returns: on WM_NCCREATE routeToHandler stores the
    // pointer passed as the last argument, then delivers that same message, while the caller has
    // no handle yet.
    const HWND hwnd =
        ::CreateWindowExW(params.exStyle, className.c_str(), title.c_str(), params.style, params.x,
                          params.y, params.width, params.height, nullptr, nullptr,
                          ::GetModuleHandleW(nullptr), static_cast<void*>(&handler));
    return win32::fromHwnd(hwnd);
}

// Fails when called from a thread other than the one that created the window.
bool destroyWindow(WindowHandle window) {
    return ::DestroyWindow(win32::toHwnd(window)) != FALSE;
}

bool isWindow(WindowHandle window) {
    return ::IsWindow(win32::toHwnd(window)) != FALSE;
}

bool isWindowVisible(WindowHandle window) {
    return ::IsWindowVisible(win32::toHwnd(window)) != FALSE;
}

LResult defaultWindowProc(WindowHandle window, std::uint32_t message, WParam wParam,
                          LParam lParam) {
    return ::DefWindowProcW(win32::toHwnd(window), message, wParam, lParam);
}

// With no callback given, an expiry arrives as WM_TIMER through the window's procedure. Reusing an
// id on the same window replaces the running timer.
bool setTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs) {
    return ::SetTimer(win32::toHwnd(window), timerId, periodMs, nullptr) != 0;
}

// A WM_TIMER already in the queue is not removed, so one may still arrive afterwards.
bool killTimer(WindowHandle window, std::uintptr_t timerId) {
    return ::KillTimer(win32::toHwnd(window), timerId) != FALSE;
}

WindowHandle findWindow(std::optional<std::u16string_view> className,
                        std::optional<std::u16string_view> title) {
    std::wstring classText;
    std::wstring titleText;
    if (className) {
        classText = win32::toWide(*className);
    }
    if (title) {
        titleText = win32::toWide(*title);
    }
    // An absent argument becomes null, which matches any class or title; one that is present but
    // empty becomes a pointer to an empty string, which is no wildcard.
    return win32::fromHwnd(::FindWindowW(className ? classText.c_str() : nullptr,
                                         title ? titleText.c_str() : nullptr));
}

std::uint32_t registerWindowMessage(std::u16string_view name) {
    const std::wstring text = win32::toWide(name);
    return ::RegisterWindowMessageW(text.c_str());
}

ThreadId windowThreadProcessId(WindowHandle window, ProcessId* processId) {
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(win32::toHwnd(window), &process);
    if (processId != nullptr) {
        *processId = process;
    }
    return thread;
}

}  // namespace platform
