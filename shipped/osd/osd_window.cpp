#include "shipped/osd/osd_window.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <span>
#include <string>

#include "shipped/osd/osd_layout.h"
#include "shipped/win_window/routed_window_proc.h"

namespace osd {

namespace {

constexpr wchar_t kClassName[] = L"D73OsdWindow";
// Posted to itself by WM_COPYDATA: the sender is answered before anything
// is drawn.
constexpr UINT kShowTaken = WM_APP + 1;
constexpr UINT_PTR kFadeTimer = 1;
constexpr UINT kFadeTickMs = 30;

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The monitor the player looks at: that of the foreground window.
HMONITOR PlayerMonitor() {
    return ::MonitorFromWindow(::GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
}

unsigned MonitorDpi(HMONITOR monitor) {
    UINT dpiX = 96;
    UINT dpiY = 96;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiY == 0) {
        return 96;
    }
    return dpiY;
}

HFONT CreateTextFont(const OsdContent& content, unsigned dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = metrics.lfMessageFont;
    }
    if (!content.face.empty()) {
        const std::size_t units = std::min(content.face.size(), std::size_t{LF_FACESIZE - 1});
        std::copy_n(content.face.begin(), units, font.lfFaceName);
        font.lfFaceName[units] = L'\0';
    }
    // Negative: the height of the characters, not of their cell.
    font.lfHeight = -Scale(static_cast<int>(content.fontHeight), dpi);
    font.lfWidth = 0;
    font.lfWeight = FW_SEMIBOLD;
    font.lfQuality = CLEARTYPE_QUALITY;
    return ::CreateFontIndirectW(&font);
}

}  // namespace

OsdWindow::~OsdWindow() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    if (font_ != nullptr) {
        ::DeleteObject(font_);
    }
    if (panel_ != nullptr) {
        ::DeleteObject(panel_);
    }
}

bool OsdWindow::create(HINSTANCE instance) {
    const WNDCLASSEXW windowClass =
        win_window::RoutedWindowClass<OsdWindow, &OsdWindow::window_, &OsdWindow::handle>(
            instance, kClassName);
    if (::RegisterClassExW(&windowClass) == 0) {
        return false;
    }
    // Never activated, never hit by the mouse, over every other window,
    // absent from the taskbar and from Alt+Tab.
    const DWORD exStyle =
        WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    window_ = ::CreateWindowExW(exStyle, kClassName, kWindowTitle, WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, instance, this);
    if (window_ == nullptr) {
        return false;
    }
    label_ = ::CreateWindowExW(WS_EX_TRANSPARENT, L"STATIC", L"",
                               WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0,
                               0, 0, 0, window_, nullptr, instance, nullptr);
    return label_ != nullptr;
}

LRESULT OsdWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            return copy != nullptr && take(*copy) ? TRUE : FALSE;
        }
        case kShowTaken:
            show();
            return 0;
        case WM_TIMER:
            if (wParam == kFadeTimer) {
                fadeStep();
            }
            return 0;
        case WM_DPICHANGED:
            // Shown again at the new monitor's scale.
            if (content_ && ::IsWindowVisible(window_)) {
                const ULONGLONG shownAt = shownAt_;
                show();
                shownAt_ = shownAt;
            }
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_ERASEBKGND: {
            RECT client{};
            ::GetClientRect(window_, &client);
            if (panel_ != nullptr && content_) {
                const HDC dc = reinterpret_cast<HDC>(wParam);
                ::FillRect(dc, &client, panel_);
                if (const HBRUSH edge = ::CreateSolidBrush(EdgeColour(content_->colour))) {
                    const int width = std::max(1, Scale(kEdgeWidth, dpi_));
                    for (int inset = 0; inset < width; ++inset) {
                        const RECT frame{client.left + inset, client.top + inset,
                                         client.right - inset, client.bottom - inset};
                        ::FrameRect(dc, &frame, edge);
                    }
                    ::DeleteObject(edge);
                }
            }
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            if (content_ && panel_ != nullptr) {
                const HDC dc = reinterpret_cast<HDC>(wParam);
                ::SetTextColor(dc, content_->colour);
                ::SetBkColor(dc, PanelColour(content_->colour));
                return reinterpret_cast<LRESULT>(panel_);
            }
            break;
        case WM_DESTROY:
            ::KillTimer(window_, kFadeTimer);
            ::PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            const HWND window = window_;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            label_ = nullptr;
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

bool OsdWindow::take(const COPYDATASTRUCT& copy) {
    if (copy.lpData == nullptr) {
        return false;
    }
    std::optional<OsdContent> content = ReadOsdRecord(std::span(
        static_cast<const std::byte*>(copy.lpData), static_cast<std::size_t>(copy.cbData)));
    if (!content) {
        return false;
    }
    // A text that arrives while one shows replaces it.
    content_ = std::move(content);
    ::PostMessageW(window_, kShowTaken, 0, 0);
    return true;
}

void OsdWindow::show() {
    if (!content_) {
        return;
    }
    const HMONITOR monitor = PlayerMonitor();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) {
        return;
    }
    const unsigned dpi = MonitorDpi(monitor);
    dpi_ = dpi;

    if (font_ != nullptr) {
        ::DeleteObject(font_);
    }
    font_ = CreateTextFont(*content_, dpi);
    if (panel_ != nullptr) {
        ::DeleteObject(panel_);
    }
    panel_ = ::CreateSolidBrush(PanelColour(content_->colour));

    SIZE measured{};
    if (const HDC dc = ::GetDC(label_); dc != nullptr) {
        const HGDIOBJ previous = ::SelectObject(dc, font_);
        ::GetTextExtentPoint32W(dc, Wide(content_->text), static_cast<int>(content_->text.size()),
                                &measured);
        ::SelectObject(dc, previous);
        ::ReleaseDC(label_, dc);
    }
    const Rect work{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    const OsdLayout layout = LayoutOsd(Size{measured.cx, measured.cy}, work, dpi);

    ::SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ::SetWindowTextW(label_, Wide(content_->text));
    ::MoveWindow(label_, layout.text.left, layout.text.top, layout.text.width(),
                 layout.text.height(), FALSE);
    ::SetLayeredWindowAttributes(window_, 0, kOpaque, LWA_ALPHA);
    ::SetWindowPos(window_, HWND_TOPMOST, layout.window.left, layout.window.top,
                   layout.window.width(), layout.window.height(),
                   SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    ::InvalidateRect(window_, nullptr, TRUE);
    ::InvalidateRect(label_, nullptr, TRUE);
    shownAt_ = ::GetTickCount64();
    ::SetTimer(window_, kFadeTimer, kFadeTickMs, nullptr);
}

void OsdWindow::fadeStep() {
    const std::optional<std::uint8_t> alpha =
        content_ ? OsdAlpha(::GetTickCount64() - shownAt_, content_->durationMs) : std::nullopt;
    if (!alpha) {
        ::KillTimer(window_, kFadeTimer);
        ::ShowWindow(window_, SW_HIDE);
        return;
    }
    ::SetLayeredWindowAttributes(window_, 0, *alpha, LWA_ALPHA);
}

}  // namespace osd
