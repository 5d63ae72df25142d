// SetTimer and KillTimer for windows; WM_TIMER itself is made by message
// retrieval when a timer is due.
#include <algorithm>

#include "platform/window.h"
#include "sim_state.h"
#include "window_state.h"

namespace platform {

namespace {

// USER_TIMER_MINIMUM: shorter periods are raised to it.
constexpr std::chrono::milliseconds kMinimumPeriod{10};

}  // namespace

bool setTimer(WindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto record = sim::detail::findWindowRecord(ws, window);
    if (!record) {
        return false;
    }
    const auto period = std::max(std::chrono::milliseconds(periodMs), kMinimumPeriod);
    // The same id again replaces the timer: a new period counted from now.
    record->timers[timerId] = sim::detail::Timer{period, sim::detail::now() + period};
    if (const auto queue = sim::detail::findQueue(ws, record->thread)) {
        queue->wake.notify_all();
    }
    return true;
}

bool killTimer(WindowHandle window, std::uintptr_t timerId) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto record = sim::detail::findWindowRecord(ws, window);
    return record && record->timers.erase(timerId) != 0;
}

}  // namespace platform
