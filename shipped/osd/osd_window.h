// The display's window: hidden until a text arrives, then shown over
// everything without taking the focus or the mouse, and faded out. Lives on
// the program's one thread.
#pragma once

#include <windows.h>

#include <optional>

#include "shipped/osd/osd_content.h"

namespace osd {

inline constexpr wchar_t kWindowTitle[] = L"QuorvelOSDMain";

class OsdWindow {
  public:
    OsdWindow() = default;
    ~OsdWindow();
    OsdWindow(const OsdWindow&) = delete;
    OsdWindow& operator=(const OsdWindow&) = delete;

    bool create(HINSTANCE instance);
    HWND handle() const { return window_; }

  private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool take(const COPYDATASTRUCT& copy);
    void show();
    void fadeStep();

    HWND window_ = nullptr;
    HWND label_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH panel_ = nullptr;
    std::optional<OsdContent> content_;
    ULONGLONG shownAt_ = 0;
    unsigned dpi_ = 96;
};

}  // namespace osd
