// Windows, window messages and timers (user32), in Windows' semantics:
// a window belongs to the thread that created it; its handler runs only on
// that thread, from that thread's message retrieval or from a SendMessage
// made to it while the owner retrieves messages or sends one itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/messages.h"
#include "platform/types.h"

namespace platform {

// Receives the messages of one window, on the window's thread, from
// WM_NCCREATE to WM_NCDESTROY inclusive. Messages it does not handle go to
// defaultWindowProc.
class WindowHandler {
  public:
    virtual LResult handleMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                                  LParam lParam) = 0;

  protected:
    WindowHandler() = default;
    WindowHandler(const WindowHandler&) = default;
    WindowHandler& operator=(const WindowHandler&) = default;
    ~WindowHandler() = default;
};

struct WindowSpec {
    // Empty: the backend's default class (style 0, no cursor, brush or icon).
    std::u16string_view className;
    std::u16string_view title;
    std::uint32_t style = style::kPopup;
    std::uint32_t exStyle = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// CreateWindowExW. The handler receives the creation messages before this
// returns; WindowHandle::None when creation fails (including a WM_CREATE
// answered with -1).
WindowHandle createWindow(const WindowSpec& params, WindowHandler& handler);
bool destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);
bool isWindowVisible(WindowHandle window);
// DefWindowProcW: the system's answer to a message nobody handles.
LResult defaultWindowProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);

struct Message {
    WindowHandle window = WindowHandle::None;  // None for a thread message
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
// Runs the handler on the window's thread and waits for its answer; 0 when
// the window does not exist.
LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam);
// SendMessageTimeoutW with SMTO_ABORTIFHUNG: the handler's answer, or
// nullopt when the window does not exist, when its thread is hung (it has not
// asked for a message for about 5 seconds and is not waiting for one), or
// when timeoutMs pass without an answer. A message that timed out is still
// handled later; its answer is lost.
std::optional<LResult> sendMessageTimeout(WindowHandle window, std::uint32_t message, WParam wParam,
                                          LParam lParam, std::uint32_t timeoutMs);
bool postThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam);
// GetMessageW(&msg, nullptr, 0, 0): > 0 a message, 0 WM_QUIT, < 0 error.
// Sent messages are handled inside the call.
int getMessage(Message& out);
// PeekMessageW with PM_REMOVE: false when nothing is waiting.
bool peekMessage(Message& out);
// TranslateMessage + DispatchMessageW.
LResult dispatchMessage(const Message& message);
void postQuitMessage(int exitCode);

bool setTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs);
bool killTimer(WindowHandle window, std::uintptr_t timerId);

// FindWindowW: an empty optional matches any class or any title.
WindowHandle findWindow(std::optional<std::u16string_view> className,
                        std::optional<std::u16string_view> title);
// RegisterWindowMessageW: the same number for the same name in every process
// of the session; 0 on failure.
std::uint32_t registerWindowMessage(std::u16string_view name);

// WM_COPYDATA: SendMessageTimeoutW with SMTO_ABORTIFHUNG and a
// COPYDATASTRUCT {dwData, cbData, lpData}; the answer as sendMessageTimeout
// gives it. A window of another process gets a copy of the data made at the
// send, so a send that timed out and is handled later still reads it whole.
std::optional<LResult> sendCopyData(WindowHandle to, WindowHandle from, std::uintptr_t dwData,
                                    std::span<const std::byte> data, std::uint32_t timeoutMs);
struct CopyData {
    std::uintptr_t dwData = 0;
    std::span<const std::byte> data;
};
// For a handler of WM_COPYDATA: the record its lParam points to. Valid only
// during the handler.
CopyData copyDataFromLParam(LParam lParam);

// GetWindowThreadProcessId: 0 when the window does not exist.
ThreadId windowThreadProcessId(WindowHandle window, ProcessId* processId = nullptr);

}  // namespace platform
