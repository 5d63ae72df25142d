#include "stuck_agent_window.h"

#include "installation.h"

namespace installation {

namespace {

constexpr wchar_t kClass[] = L"D73StuckAgent";

LRESULT CALLBACK IgnoreClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

StuckAgentWindow::StuckAgentWindow() : thread_([this] { Run(); }) {
    // The thread has a message queue once it reports ready.
    WaitUntil([this] { return ready_.load(); }, std::chrono::seconds(10));
}

StuckAgentWindow::~StuckAgentWindow() {
    // Nothing on the thread blocks before it is ready.
    WaitUntil([this] { return ready_.load(); }, std::chrono::seconds(10));
    ::PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
    thread_.join();
}

void StuckAgentWindow::Run() {
    threadId_ = ::GetCurrentThreadId();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &IgnoreClose;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    ::RegisterClassExW(&windowClass);
    // Destroyed on this thread, which created it.
    const platform::win32::Window window(::CreateWindowExW(0, kClass, kAgentTitle.c_str(), WS_POPUP,
                                                           1, 1, 1, 1, nullptr, nullptr,
                                                           windowClass.hInstance, nullptr));
    window_ = window.get();
    MSG message{};
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    ready_ = true;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
}

}  // namespace installation
