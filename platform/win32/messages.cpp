// Message queues: posting, sending, retrieval and WM_COPYDATA.
#include <limits>

#include "platform/window.h"
#include "win32_api.h"

namespace platform {

namespace {

// Moves messages between the platform's Message and Win32's MSG, and wraps posting, sending and
// the thread's queue. A loop retrieves with getMessage or peekMessage and hands the result to
// dispatchMessage on the same thread. Message carries only window, number and the two parameters,
// so the time and cursor position are dropped here.
Message fromMsg(const MSG& msg) {
    return Message{win32::fromHwnd(msg.hwnd), msg.message, msg.wParam, msg.lParam};
}

}  // namespace

bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    return ::PostMessageW(win32::toHwnd(window), message, wParam, lParam) != FALSE;
}

LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    return ::SendMessageW(win32::toHwnd(window), message, wParam, lParam);
}

// Empty on timeout or failure, so a window that really answers 0 still yields a value.
std::optional<LResult> sendMessageTimeout(WindowHandle window, std::uint32_t message, WParam wParam,
                                          LParam lParam, std::uint32_t timeoutMs) {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(win32::toHwnd(window), message, wParam, lParam, SMTO_ABORTIFHUNG,
                              timeoutMs, &answer) == 0) {
        return std::nullopt;
    }
    return static_cast<LResult>(answer);
}

bool postThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam) {
    return ::PostThreadMessageW(thread, message, wParam, lParam) != FALSE;
}

int getMessage(Message& out) {
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // Three outcomes: positive for a message, 0 for WM_QUIT (out is filled then too), -1 for an
    // error, which leaves out untouched. A loop testing only for nonzero would spin on -1.
    if (got >= 0) {
        out = fromMsg(msg);
    }
    return got;
}

bool peekMessage(Message& out) {
    MSG msg{};
    if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) == FALSE) {
        return false;
    }
    out = fromMsg(msg);
    return true;
}

LResult dispatchMessage(const Message& message) {
    MSG msg{};
    msg.hwnd = win32::toHwnd(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    // Message holds no time, so it is taken from the thread's last retrieved message; dispatch
    // before retrieving another.
    msg.time = static_cast<DWORD>(::GetMessageTime());
    ::TranslateMessage(&msg);
    return ::DispatchMessageW(&msg);
}

void postQuitMessage(int exitCode) {
    ::PostQuitMessage(exitCode);
}

std::optional<LResult> sendCopyData(WindowHandle to, WindowHandle from, std::uintptr_t dwData,
                                    std::span<const std::byte> data, std::uint32_t timeoutMs) {
    if (data.size() > std::numeric_limits<DWORD>::max()) {
        return std::nullopt;
    }
    COPYDATASTRUCT record{};
    record.dwData = dwData;
    record.cbData = static_cast<DWORD>(data.size());
    // The receiver gets a copy made by the system; the pointer is never written through.
    record.lpData = const_cast<std::byte*>(data.data());
    DWORD_PTR answer = 0;
    // Sent, never posted: record lives on this stack frame and must outlast the delivery.
    if (::SendMessageTimeoutW(
            win32::toHwnd(to), WM_COPYDATA, reinterpret_cast<WPARAM>(win32::toHwnd(from)),
            reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG, timeoutMs, &answer) == 0) {
        return std::nullopt;
    }
    return static_cast<LResult>(answer);
}

// The returned span points into the record's own buffer, so copy the bytes before the WM_COPYDATA
// handler returns. With a null lpData, dwData is kept and the span stays empty.
CopyData copyDataFromLParam(LParam lParam) {
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (record == nullptr) {
        return {};
    }
    CopyData result;
    result.dwData = record->dwData;
    if (record->lpData != nullptr) {
        result.data = std::span<const std::byte>(static_cast<const std::byte*>(record->lpData),
                                                 record->cbData);
    }
    return result;
}

}  // namespace platform
