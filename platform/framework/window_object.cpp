/*
 * Binds one window to one C++ object. Creation hands the object over as the message handler, and
 * handleMessage then passes each message to WindowProc, which tries OnWndMsg and falls back to
 * DefWindowProc. The handle is held from the first message until kNcDestroy has been handled.
 */
#include "platform/framework/window_object.h"

#include "platform/framework/application.h"

namespace framework {

WindowObject::~WindowObject() {
    // A window must not outlive the object that handles its messages.
    if (hwnd_ != WindowHandle::None) {
        // Derived parts are already gone here, so the destruction messages reach only this class's
        // own virtuals; a subclass that must handle them needs DestroyWindow called earlier.
        platform::destroyWindow(hwnd_);
    }
}

bool WindowObject::CreateEx(std::uint32_t exStyle, std::u16string_view className,
                            std::u16string_view title, std::uint32_t style, int x, int y, int width,
                            int height) {
    platform::WindowSpec params;
    params.className = className;
    params.title = title;
    params.style = style;
    params.exStyle = exStyle;
    params.x = x;
    params.y = y;
    params.width = width;
    params.height = height;
    // The handle is not stored here: handleMessage has set hwnd_ by the time a kCreate handler
    // runs.
    return platform::createWindow(params, *this) != WindowHandle::None;
}

bool WindowObject::DestroyWindow() {
    return hwnd_ != WindowHandle::None && platform::destroyWindow(hwnd_);
}

bool WindowObject::SetTimer(std::uintptr_t timerId, std::uint32_t periodMs) {
    return platform::setTimer(hwnd_, timerId, periodMs);
}

bool WindowObject::KillTimer(std::uintptr_t timerId) {
    return platform::killTimer(hwnd_, timerId);
}

LResult WindowObject::WindowProc(std::uint32_t message, WParam wParam, LParam lParam) {
    LResult result = 0;
    if (OnWndMsg(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProc(message, wParam, lParam);
}

bool WindowObject::OnWndMsg(std::uint32_t, WParam, LParam, LResult&) {
    return false;
}

LResult WindowObject::DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam) {
    return platform::defaultWindowProc(hwnd_, message, wParam, lParam);
}

LResult WindowObject::Default() {
    // If a kTimer handler sends its own window kUser, current_ is kTimer again afterwards, so this
    // still forwards 0x0113.
    return DefWindowProc(current_.message, current_.wParam, current_.lParam);
}

LResult WindowObject::handleMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                                    LParam lParam) {
    hwnd_ = window;
    // Handlers may send messages to their own window; keep the outer message.
    const CurrentMessage outer = current_;
    current_ = {message, wParam, lParam};
    const LResult result = WindowProc(message, wParam, lParam);
    current_ = outer;

    // Cleared only after WindowProc, because kNcDestroy's handlers and DefWindowProc still use
    // hwnd_.
    if (message == platform::msg::kNcDestroy) {
        hwnd_ = WindowHandle::None;
        Application* app = Application::Current();
        if (app != nullptr && app->m_pMainWnd == this) {
            // Destroying the main window ends the application's message loop.
            platform::postQuitMessage(0);
        }
        // Last, with no member touched afterwards, so an override may delete the object.
        PostNcDestroy();
    }
    return result;
}

}  // namespace framework
