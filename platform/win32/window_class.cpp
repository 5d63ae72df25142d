#include "window_class.h"

#include "platform/window.h"

namespace platform::win32 {

namespace {

// The handler travels in CREATESTRUCTW::lpCreateParams and lives in
// GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY. Messages that arrive before
// WM_NCCREATE (WM_GETMINMAXINFO) have no handler yet.
LRESULT CALLBACK routeToHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* handler = reinterpret_cast<WindowHandler*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (handler == nullptr) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const LResult result = handler->handleMessage(fromHwnd(hwnd), message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    }
    return result;
}

}  // namespace

bool ensureWindowClass(const std::wstring& className) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(instance, className.c_str(), &existing) != FALSE) {
        return true;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &routeToHandler;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className.c_str();
    // Another thread may have registered it between the two calls.
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace platform::win32
