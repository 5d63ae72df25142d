// A window procedure that routes every message to the object behind the
// window, so that a class keeps its handling in a member function.
#pragma once

#include <windows.h>

namespace win_window {

// The object is CreateWindowExW's last argument. At WM_NCCREATE it is kept
// in GWLP_USERDATA and told its window (through `Window`); from then on
// `Handle` answers every message. Messages sent before WM_NCCREATE
// (WM_GETMINMAXINFO) find no object and get the default answer.
template <class T, HWND T::*Window, LRESULT (T::*Handle)(UINT, WPARAM, LPARAM)>
LRESULT CALLBACK RoutedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created =
            static_cast<T*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->*Window = window;
    }
    auto* self = reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return (self->*Handle)(message, wParam, lParam);
}

// A window class whose procedure is the one above, filled in as far as any
// such class needs; the caller adds a cursor, icon or background.
template <class T, HWND T::*Window, LRESULT (T::*Handle)(UINT, WPARAM, LPARAM)>
WNDCLASSEXW RoutedWindowClass(HINSTANCE instance, const wchar_t* name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &RoutedWindowProc<T, Window, Handle>;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return windowClass;
}

}  // namespace win_window
