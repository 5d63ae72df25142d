// Thin helpers around the controls the configuration window uses: sizes
// from the window's DPI, the system's message font, wide text both ways.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace win_ui {

inline int Scale(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), 96);
}

inline std::wstring Wide(std::u16string_view text) {
    return {text.begin(), text.end()};
}
inline std::u16string Units(std::wstring_view text) {
    return {text.begin(), text.end()};
}

std::wstring TextOf(HWND control);
int IntOf(HWND control, int fallback);

// The system's message font at the given DPI; owned.
class Font {
  public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() { Reset(nullptr); }
    void ForDpi(UINT dpi);
    HFONT get() const { return font_; }

  private:
    void Reset(HFONT font) {
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
        font_ = font;
    }
    HFONT font_ = nullptr;
};

// Where the focus was when the window was last deactivated, given back when
// it is activated again, as a dialog does: a plain window would otherwise
// take the focus itself and Tab would start from nothing.
class FocusMemory {
  public:
    // WM_ACTIVATE of `window`; `first` takes the focus when none is kept.
    void Activate(HWND window, WPARAM wParam, HWND first);

  private:
    HWND last_ = nullptr;
};

// The answer to DM_GETDEFID, which IsDialogMessage asks at Enter: the push
// button with the focus, as in a dialog, otherwise `fallback`.
LRESULT DefaultButton(HWND window, int fallback);

// Handles what other threads have sent to this one's windows and wait for,
// leaving every posted message in the queue: a window busy starting up
// still answers.
inline void AnswerWaitingSenders() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// A child control with its identifier and the given font. Each tab stop
// begins a group of its own, so that the arrow keys never take the focus
// from a button to whatever control comes next.
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, HFONT font,
           DWORD exStyle = 0);
// All child windows get the font (after a DPI change).
void SetFontOfChildren(HWND parent, HFONT font);

}  // namespace win_ui
