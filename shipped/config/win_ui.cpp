/*
 * Wraps the Win32 calls a plain window needs to behave like a dialog: reading text and numbers
 * from controls, a message font that fits the DPI, focus kept across activation, and the default
 * button for Enter. Child creates controls with a font that the caller owns, and SetFontOfChildren
 * replaces it later.
 */
#include "shipped/config/win_ui.h"

#include <vector>

namespace win_ui {

std::wstring TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    // The length leaves out the terminating null, which GetWindowTextW also writes, hence one
    // more.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    return std::wstring(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

int IntOf(HWND control, int fallback) {
    const std::wstring text = TextOf(control);
    if (text.empty()) {
        return fallback;
    }
    wchar_t* end = nullptr;
    const long value = wcstol(text.c_str(), &end, 10);
    // The whole text must be a number: "12" gives 12, "12a" stops at the a and gives the fallback.
    return end != nullptr && *end == L'\0' ? static_cast<int>(value) : fallback;
}

void Font::ForDpi(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // The metrics come at the system DPI; a window on another monitor scales them.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return;
    }
    HDC screen = GetDC(nullptr);
    const int systemDpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    // A height of -12 at a system DPI of 96 becomes -18 for a window at 144.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            systemDpi > 0 ? systemDpi : 96);
    // Reset deletes the previous font, so controls still using it must be given the new one.
    Reset(CreateFontIndirectW(&metrics.lfMessageFont));
}

void FocusMemory::Activate(HWND window, WPARAM wParam, HWND first) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        // A window disabled for a modal one has lost its focus already.
        if (HWND focus = GetFocus(); focus != nullptr && IsChild(window, focus)) {
            last_ = focus;
        }
        return;
    }
    if (HIWORD(wParam) != 0) {  // minimised
        return;
    }
    // The kept control may have been destroyed, hidden or disabled in the meantime.
    const bool kept = last_ != nullptr && IsWindow(last_) && IsChild(window, last_) &&
                      IsWindowEnabled(last_) && IsWindowVisible(last_);
    SetFocus(kept ? last_ : first);
}

LRESULT DefaultButton(HWND window, int fallback) {
    HWND focus = GetFocus();
    int id = fallback;
    if (focus != nullptr && IsChild(window, focus) &&
        (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) !=
            0) {
        id = GetDlgCtrlID(focus);
    }
    // DC_HASDEFID in the high word marks the identifier in the low word as valid.
    return MAKELRESULT(id, DC_HASDEFID);
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, HFONT font,
           DWORD exStyle) {
    if ((style & WS_TABSTOP) != 0) {
        style |= WS_GROUP;
    }
    HWND child = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (child != nullptr && font != nullptr) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return child;
}

void SetFontOfChildren(HWND parent, HFONT font) {
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM f) -> BOOL {
            // EnumChildWindows also reaches children of children.
            SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(f), TRUE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(font));
}

}  // namespace win_ui
