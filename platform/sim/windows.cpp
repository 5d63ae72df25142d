// Window creation and destruction, lookup and properties.
#include <algorithm>
#include <vector>

#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "sim_state.h"
#include "window_state.h"

namespace platform {

namespace {

// Given to windows whose spec leaves className empty, so findWindow can match them by this class
// name.
constexpr std::u16string_view kDefaultClass = u"D73SimDefaultWindowClass";
// Only WM_CREATE is compared with this; WM_NCCREATE signals refusal with 0 instead.
constexpr LResult kCreateFailed = -1;

// Call it with ws.mutex released: a handler may itself call isWindow or destroyWindow, which lock
// that mutex, and std::mutex is not recursive.
LResult callHandler(WindowHandler& handler, WindowHandle window, std::uint32_t message,
                    WParam wParam = 0, LParam lParam = 0) {
    return handler.handleMessage(window, message, wParam, lParam);
}

// WM_DESTROY and WM_NCDESTROY, then the window is gone. Runs on the owner
// thread without the lock.
void destroyOnOwnerThread(WindowHandle window, WindowHandler& handler) {
    auto& ws = sim::detail::windowSystem();
    callHandler(handler, window, msg::kDestroy);
    {
        // Timers die with the window; WM_NCDESTROY is its last message.
        const std::lock_guard lock(ws.mutex);
        if (const auto record = sim::detail::findWindowRecord(ws, window)) {
            record->timers.clear();
        }
    }
    callHandler(handler, window, msg::kNcDestroy);
    // The record is erased only after WM_NCDESTROY has returned, so the handle still resolves
    // while the handler works through its last messages.
    const std::lock_guard lock(ws.mutex);
    ws.windows.erase(static_cast<std::uintptr_t>(window));
}

}  // namespace

// Registers the record first and sends the creation messages afterwards, so the handler can
// already use the handle in WM_NCCREATE. The calling thread becomes the owner. Only a pointer to
// the handler is kept, so the handler must outlive the window.
WindowHandle createWindow(const WindowSpec& params, WindowHandler& handler) {
    auto& ws = sim::detail::windowSystem();
    WindowHandle window = WindowHandle::None;
    {
        const std::lock_guard lock(ws.mutex);
        // An exact match, checked before currentQueue, so a forced failure neither creates a queue
        // nor uses up a handle. The title stays listed and fails every later attempt until
        // resetWindows.
        if (std::find(ws.failingTitles.begin(), ws.failingTitles.end(), params.title) !=
            ws.failingTitles.end()) {
            return WindowHandle::None;
        }
        // A thread's first call also registers the cleanup that removes its windows when it ends.
        const auto queue = sim::detail::currentQueue(ws);
        auto record = std::make_shared<sim::detail::WindowRecord>();
        // Handles rise in steps of 0x10: 0x10010, then 0x10020, then 0x10030. The map is sorted by
        // handle, so its order is creation order, which findWindow relies on.
        window = static_cast<WindowHandle>(ws.nextWindow);
        ws.nextWindow += 0x10;
        record->handle = window;
        record->thread = queue->thread;
        record->process = sim::kCurrentProcessId;
        record->handler = &handler;
        record->className = params.className.empty() ? kDefaultClass : params.className;
        record->title = params.title;
        record->style = params.style;
        ws.windows.emplace(static_cast<std::uintptr_t>(window), std::move(record));
    }
    if (callHandler(handler, window, msg::kNcCreate) == 0) {
        // A refused WM_NCCREATE: the window only sees its WM_NCDESTROY.
        callHandler(handler, window, msg::kNcDestroy);
        const std::lock_guard lock(ws.mutex);
        ws.windows.erase(static_cast<std::uintptr_t>(window));
        return WindowHandle::None;
    }
    // Failure here takes the full destruction path, with WM_DESTROY as well as WM_NCDESTROY,
    // unlike a refused WM_NCCREATE.
    if (callHandler(handler, window, msg::kCreate) == kCreateFailed) {
        {
            const std::lock_guard lock(ws.mutex);
            if (const auto record = sim::detail::findWindowRecord(ws, window)) {
                // Set before WM_DESTROY goes out, so a destroyWindow call from the handler returns
                // false instead of starting a second destruction.
                record->destroying = true;
            }
        }
        destroyOnOwnerThread(window, handler);
        return WindowHandle::None;
    }
    // The handler may have destroyed the window during WM_CREATE and still reported success; the
    // caller then gets None, not a dead handle.
    return isWindow(window) ? window : WindowHandle::None;
}

bool destroyWindow(WindowHandle window) {
    auto& ws = sim::detail::windowSystem();
    WindowHandler* handler = nullptr;
    {
        const std::lock_guard lock(ws.mutex);
        const auto record = sim::detail::findWindowRecord(ws, window);
        // Only the owner thread may destroy a window (ERROR_ACCESS_DENIED).
        if (!record || record->destroying || record->thread != currentThreadId()) {
            return false;
        }
        // Set under the same lock as the check above, so a nested call made while WM_DESTROY is
        // handled is turned away.
        record->destroying = true;
        handler = record->handler;
    }
    destroyOnOwnerThread(window, *handler);
    return true;
}

// Stays true during destruction, until WM_NCDESTROY has been handled.
bool isWindow(WindowHandle window) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    return sim::detail::findWindowRecord(ws, window) != nullptr;
}

bool isWindowVisible(WindowHandle window) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto record = sim::detail::findWindowRecord(ws, window);
    return record && (record->style & style::kVisible) != 0;
}

// WM_CREATE falls to the default 0, which is not kCreateFailed, so a handler that forwards
// everything here gets its window created.
LResult defaultWindowProc(WindowHandle window, std::uint32_t message, WParam, LParam) {
    switch (message) {
        case msg::kNcCreate:
            return 1;  // go on with the creation
        case msg::kClose:
            // Takes effect only on the owner thread; elsewhere destroyWindow returns false and the
            // window stays.
            destroyWindow(window);
            return 0;
        case msg::kQueryEndSession:
            return 1;  // the session may end
        default:
            return 0;
    }
}

// An absent filter matches every window, while an empty title is a real filter that is still
// compared. If 0x10010 and 0x10020 both match, 0x10020 is returned.
WindowHandle findWindow(std::optional<std::u16string_view> className,
                        std::optional<std::u16string_view> title) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    // Counted before the search, so lookups that find nothing count too.
    ++ws.windowLookups;
    // The newest window first, as the top of the z-order is searched first.
    for (auto it = ws.windows.rbegin(); it != ws.windows.rend(); ++it) {
        const auto& record = *it->second;
        if (record.destroying) {
            continue;
        }
        if (className && !sim::detail::equalNoCase(*className, record.className)) {
            continue;
        }
        if (title && !sim::detail::equalNoCase(*title, record.title)) {
            continue;
        }
        return record.handle;
    }
    return WindowHandle::None;
}

// For an unknown window the result is 0 and *processId is left unchanged.
ThreadId windowThreadProcessId(WindowHandle window, ProcessId* processId) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto record = sim::detail::findWindowRecord(ws, window);
    if (!record) {
        return 0;
    }
    if (processId != nullptr) {
        *processId = record->process;
    }
    return record->thread;
}

}  // namespace platform

namespace platform::sim {

void failWindowCreation(std::u16string title) {
    auto& ws = detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    ws.failingTitles.push_back(std::move(title));
}

}  // namespace platform::sim

namespace platform::sim::detail {

// Windows, queues and nextWindow are kept, so handles given out after a reset still differ from
// earlier ones.
void resetWindows() {
    auto& ws = windowSystem();
    const std::lock_guard lock(ws.mutex);
    ws.failingTitles.clear();
    ws.windowLookups = 0;
}

}  // namespace platform::sim::detail

namespace platform::sim {

std::size_t windowLookups() {
    auto& ws = detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    return ws.windowLookups;
}

// Changes only what windowThreadProcessId reports as the process; the owner thread stays, so
// destroyWindow works as before. An unknown window is ignored.
void setWindowProcess(WindowHandle window, ProcessId process) {
    auto& ws = detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    if (const auto record = detail::findWindowRecord(ws, window)) {
        record->process = process;
    }
}

}  // namespace platform::sim
