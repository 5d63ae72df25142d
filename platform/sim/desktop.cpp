// The desktop: foreground window, screen saver, session notices.
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

// The mutex guards the three fields below it. It is held only while they are read or changed;
// calls into the window code, such as isWindow and postMessage, are made without it.
struct Desktop {
    std::mutex mutex;
    WindowHandle foreground = WindowHandle::None;
    // Three states: nullopt makes the query itself fail, which a caller can tell apart from false.
    std::optional<bool> screenSaver = false;
    std::set<WindowHandle> sessionNotices;
};

Desktop& desktop() {
    // Never deleted, so a thread still running while the process exits finds the mutex intact.
    static auto* instance = new Desktop;
    return *instance;
}

}  // namespace

void resetDesktop() {
    Desktop& d = desktop();
    const std::lock_guard lock(d.mutex);
    d.foreground = WindowHandle::None;
    d.screenSaver = false;
    d.sessionNotices.clear();
}

}  // namespace platform::sim::detail

namespace platform {

WindowHandle foregroundWindow() {
    WindowHandle window = WindowHandle::None;
    {
        auto& d = sim::detail::desktop();
        const std::lock_guard lock(d.mutex);
        window = d.foreground;
    }
    // A destroyed foreground window leaves no foreground window behind.
    return isWindow(window) ? window : WindowHandle::None;
}

// The window can be destroyed between this check and the store below. That does no harm, because
// foregroundWindow checks the stored handle again on every read.
bool setForegroundWindow(WindowHandle window) {
    if (!isWindow(window)) {
        return false;
    }
    auto& d = sim::detail::desktop();
    const std::lock_guard lock(d.mutex);
    d.foreground = window;
    return true;
}

bool attachThreadInput(ThreadId from, ThreadId to, bool) {
    // Windows refuses a thread attached to itself and unknown threads.
    return from != 0 && to != 0 && from != to;
}

std::optional<bool> screenSaverRunning() {
    auto& d = sim::detail::desktop();
    const std::lock_guard lock(d.mutex);
    return d.screenSaver;
}

bool registerSessionNotification(WindowHandle window) {
    if (!isWindow(window)) {
        return false;
    }
    auto& d = sim::detail::desktop();
    const std::lock_guard lock(d.mutex);
    // A set keeps one entry however often a window registers, so a session change is posted to it
    // once and a single unregister removes it.
    d.sessionNotices.insert(window);
    return true;
}

// There is no isWindow check here, so the entry of a window already destroyed can still be
// removed. The result is false when the window was not registered.
bool unregisterSessionNotification(WindowHandle window) {
    auto& d = sim::detail::desktop();
    const std::lock_guard lock(d.mutex);
    return d.sessionNotices.erase(window) != 0;
}

bool initCommonControls() {
    return true;
}

}  // namespace platform

namespace platform::sim {

void setScreenSaverRunning(std::optional<bool> running) {
    auto& d = detail::desktop();
    const std::lock_guard lock(d.mutex);
    d.screenSaver = running;
}

bool sessionNotificationRegistered(WindowHandle window) {
    auto& d = detail::desktop();
    const std::lock_guard lock(d.mutex);
    return d.sessionNotices.count(window) != 0;
}

std::size_t postSessionChange(WParam state, LParam sessionId) {
    std::vector<WindowHandle> registered;
    {
        auto& d = detail::desktop();
        const std::lock_guard lock(d.mutex);
        // Posting works from a copy, so the mutex is free meanwhile. A window unregistered after
        // this point still gets this notice.
        registered.assign(d.sessionNotices.begin(), d.sessionNotices.end());
    }
    std::size_t posted = 0;
    for (const WindowHandle window : registered) {
        // A refused post is not counted and leaves the window registered: with three registered
        // and one refusing, the result is 2.
        if (postMessage(window, msg::kWtsSessionChange, state, sessionId)) {
            ++posted;
        }
    }
    return posted;
}

}  // namespace platform::sim
