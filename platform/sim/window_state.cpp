#include "window_state.h"

#include <vector>

#include "platform/threads.h"
#include "sim_state.h"
#include "thread_exit.h"

namespace platform::sim::detail {

namespace {

// Ends the calling thread's part in the window system, as Windows does when a
// thread exits: its queue goes (senders waiting on it get 0) and its windows
// die. Their handlers are not called: the objects behind them may be gone.
void endThreadWindows() {
    WindowSystem& ws = windowSystem();
    const ThreadId self = currentThreadId();
    const std::lock_guard lock(ws.mutex);
    const auto queue = ws.queues.find(self);
    if (queue == ws.queues.end()) {
        return;
    }
    queue->second->alive = false;
    for (const auto& sent : queue->second->sent) {
        sent->done = true;
        sent->sender->wake.notify_all();
    }
    queue->second->sent.clear();
    ws.queues.erase(queue);
    std::erase_if(ws.windows, [self](const auto& entry) { return entry.second->thread == self; });
}

// Threads that createThread did not start end through this thread-local's
// destructor; for the others it finds the work already done.
struct QueueOwner {
    bool hasQueue = false;
    ~QueueOwner() {
        if (hasQueue) {
            endThreadWindows();
        }
    }
};
thread_local QueueOwner t_queueOwner;

}  // namespace

WindowSystem& windowSystem() {
    static auto* instance = new WindowSystem;
    return *instance;
}

std::shared_ptr<WindowRecord> findWindowRecord(WindowSystem& ws, WindowHandle window) {
    const auto found = ws.windows.find(static_cast<std::uintptr_t>(window));
    return found == ws.windows.end() ? nullptr : found->second;
}

std::shared_ptr<ThreadQueue> currentQueue(WindowSystem& ws) {
    const ThreadId self = currentThreadId();
    auto& queue = ws.queues[self];
    if (!queue) {
        queue = std::make_shared<ThreadQueue>();
        queue->thread = self;
        queue->lastRetrieval = now();
        t_queueOwner.hasQueue = true;
        threadExitWork.store(&endThreadWindows);
    }
    return queue;
}

bool isHung(const ThreadQueue& queue, WindowClock::time_point now) {
    return queue.responsiveWaits == 0 && now - queue.lastRetrieval >= kHungAfter;
}

std::shared_ptr<ThreadQueue> findQueue(WindowSystem& ws, ThreadId thread) {
    const auto found = ws.queues.find(thread);
    return found == ws.queues.end() ? nullptr : found->second;
}

std::optional<Message> takeDueTimer(WindowSystem& ws, ThreadId thread, WindowClock::time_point now,
                                    std::optional<WindowClock::time_point>& nextDue) {
    WindowRecord* dueWindow = nullptr;
    std::uintptr_t dueId = 0;
    Timer* due = nullptr;
    nextDue.reset();
    for (auto& [value, window] : ws.windows) {
        if (window->thread != thread) {
            continue;
        }
        for (auto& [id, timer] : window->timers) {
            if (due == nullptr || timer.due < due->due) {
                due = &timer;
                dueWindow = window.get();
                dueId = id;
            }
        }
    }
    if (due == nullptr) {
        return std::nullopt;
    }
    if (due->due > now) {
        nextDue = due->due;
        return std::nullopt;
    }
    // Windows keeps no backlog: a timer that fell due several times while
    // the thread was busy yields one WM_TIMER, and the period restarts now.
    due->due = now + due->period;
    nextDue = due->due;
    return Message{dueWindow->handle, msg::kTimer, dueId, 0};
}

}  // namespace platform::sim::detail
