// A program that comes to the front: a visible window that makes itself the
// foreground window, for the agent to notice. Ends on WM_CLOSE, or after a
// minute so that a test that forgets it leaves nothing behind.
#include <windows.h>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 60000;

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &probeProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"D73ForegroundProbe";
    if (::RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"D73 Foreground Probe",
                                          WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                          nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ::SetTimer(window, kLifetimeTimer, kLifetimeMs, nullptr);
    ::SetForegroundWindow(window);
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
