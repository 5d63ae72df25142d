// Posting, sending and retrieving messages, with Windows' order: messages
// sent from other threads first, then posted ones, then WM_QUIT, then timers.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/sim/sim_control.h"

#include "platform/threads.h"
#include "platform/window.h"
#include "sim_state.h"
#include "window_state.h"

namespace platform {

namespace {

using sim::detail::SentMessage;
using sim::detail::ThreadQueue;
using sim::detail::WindowClock;
using sim::detail::WindowSystem;

// How often a timed send looks whether its target has meanwhile hung.
constexpr std::chrono::milliseconds kHungCheck{100};

// The handler of a live window of the calling thread; null otherwise.
WindowHandler* ownHandler(WindowSystem& ws, WindowHandle window) {
    const auto record = sim::detail::findWindowRecord(ws, window);
    return record && record->thread == currentThreadId() ? record->handler : nullptr;
}

// Runs the oldest message sent to this thread; the lock is released while its
// handler runs.
void runOneSent(std::unique_lock<std::mutex>& lock, WindowSystem& ws, ThreadQueue& queue) {
    const std::shared_ptr<SentMessage> sent = queue.sent.front();
    queue.sent.pop_front();
    WindowHandler* handler = ownHandler(ws, sent->message.window);
    LResult result = 0;
    if (handler != nullptr) {
        lock.unlock();
        const Message& m = sent->message;
        result = handler->handleMessage(m.window, m.message, m.wParam, m.lParam);
        lock.lock();
    }
    sent->result = result;
    sent->done = true;
    sent->sender->wake.notify_all();
}

// Waits for the answer to sent, answering messages sent to this thread
// meanwhile so that two threads sending to each other do not deadlock.
// waitOnce blocks once on own.wake with the lock held and returns false to
// stop waiting; the result is whether the answer came.
template <class WaitOnce>
bool awaitAnswer(std::unique_lock<std::mutex>& lock, WindowSystem& ws, ThreadQueue& own,
                 const SentMessage& sent, WaitOnce waitOnce) {
    while (!sent.done) {
        if (!own.sent.empty()) {
            runOneSent(lock, ws, own);
            continue;
        }
        if (!waitOnce()) {
            return sent.done;
        }
    }
    return true;
}

enum class Retrieved { Message, Quit, Nothing };

// One step of GetMessage/PeekMessage with the lock held: sent messages are
// handled on the way, the first retrievable message is returned.
Retrieved retrieve(std::unique_lock<std::mutex>& lock, WindowSystem& ws, ThreadQueue& queue,
                   Message& out, std::optional<WindowClock::time_point>& nextTimer) {
    queue.lastRetrieval = sim::detail::now();
    for (;;) {
        if (!queue.sent.empty()) {
            runOneSent(lock, ws, queue);
            continue;
        }
        if (!queue.posted.empty()) {
            const Message message = queue.posted.front();
            queue.posted.pop_front();
            // Messages for a window destroyed since they were posted are dropped.
            if (message.window != WindowHandle::None &&
                !sim::detail::findWindowRecord(ws, message.window)) {
                continue;
            }
            out = message;
            // WM_QUIT ends GetMessage however it was posted.
            return message.message == msg::kQuit ? Retrieved::Quit : Retrieved::Message;
        }
        if (queue.quit) {
            out = Message{WindowHandle::None, msg::kQuit, static_cast<WParam>(*queue.quit), 0};
            queue.quit.reset();
            return Retrieved::Quit;
        }
        if (auto timer =
                sim::detail::takeDueTimer(ws, queue.thread, sim::detail::now(), nextTimer)) {
            out = *timer;
            return Retrieved::Message;
        }
        return Retrieved::Nothing;
    }
}

// Queues message for target's thread and waits for the answer, answering
// messages sent to this thread meanwhile so that two threads sending to each
// other do not deadlock. With a deadline (SendMessageTimeout with
// SMTO_ABORTIFHUNG): nullopt at once when target is hung, or when the
// deadline passes first; the message then stays queued and is handled later,
// its answer dropped.
std::optional<LResult> sendAndWait(std::unique_lock<std::mutex>& lock, WindowSystem& ws,
                                   const std::shared_ptr<ThreadQueue>& own, ThreadQueue& target,
                                   const Message& message,
                                   std::optional<WindowClock::time_point> deadline,
                                   std::shared_ptr<const void> payload) {
    if (deadline && sim::detail::isHung(target, sim::detail::now())) {
        return std::nullopt;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->message = message;
    sent->sender = own;
    sent->payload = std::move(payload);
    target.sent.push_back(sent);
    target.wake.notify_all();
    ++own->responsiveWaits;
    const bool answered = awaitAnswer(lock, ws, *own, *sent, [&] {
        if (!deadline) {
            own->wake.wait(lock);
            return true;
        }
        const auto now = sim::detail::now();
        if (now >= *deadline || sim::detail::isHung(target, now)) {
            return false;
        }
        own->wake.wait_until(lock, std::min(sim::detail::waitDeadline(*deadline),
                                            std::chrono::steady_clock::now() + kHungCheck));
        return true;
    });
    --own->responsiveWaits;
    if (!answered) {
        return std::nullopt;
    }
    return sent->result;
}

bool postTo(ThreadQueue* queue, const Message& message) {
    if (queue == nullptr || !queue->alive) {
        return false;
    }
    if (queue->posted.size() >= sim::detail::kPostedMessageQuota) {
        return false;  // ERROR_NOT_ENOUGH_QUOTA
    }
    queue->posted.push_back(message);
    queue->wake.notify_all();
    return true;
}

// SendMessage and SendMessageTimeout: a plain call of the handler for a window
// of the calling thread, otherwise queued for the window's thread; nullopt
// for a window or thread that is gone. With a timeout, as sendAndWait says.
std::optional<LResult> sendToWindow(const Message& message,
                                    std::optional<std::chrono::milliseconds> timeout,
                                    std::shared_ptr<const void> payload = {}) {
    auto& ws = sim::detail::windowSystem();
    std::unique_lock lock(ws.mutex);
    const auto own = sim::detail::currentQueue(ws);
    const auto record = sim::detail::findWindowRecord(ws, message.window);
    if (!record) {
        return std::nullopt;
    }
    if (record->thread == own->thread) {
        // Same thread: a plain call of the handler, no queue involved.
        WindowHandler* handler = record->handler;
        lock.unlock();
        return handler->handleMessage(message.window, message.message, message.wParam,
                                      message.lParam);
    }
    const auto target = sim::detail::findQueue(ws, record->thread);
    if (!target || !target->alive) {
        return std::nullopt;
    }
    std::optional<WindowClock::time_point> deadline;
    if (timeout) {
        deadline = sim::detail::now() + *timeout;
    }
    return sendAndWait(lock, ws, own, *target, message, deadline, std::move(payload));
}

}  // namespace

bool postMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto own = sim::detail::currentQueue(ws);
    if (window == WindowHandle::None) {
        // PostMessage(NULL, ...) is a thread message to the calling thread.
        return postTo(own.get(), Message{window, message, wParam, lParam});
    }
    const auto record = sim::detail::findWindowRecord(ws, window);
    if (!record) {
        return false;  // ERROR_INVALID_WINDOW_HANDLE
    }
    const auto target = sim::detail::findQueue(ws, record->thread);
    return postTo(target.get(), Message{window, message, wParam, lParam});
}

bool postThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    sim::detail::currentQueue(ws);
    // A thread that has not made a window or message call yet has no queue:
    // ERROR_INVALID_THREAD_ID, as on Windows.
    const auto target = sim::detail::findQueue(ws, thread);
    return postTo(target.get(), Message{WindowHandle::None, message, wParam, lParam});
}

LResult sendMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
    return sendToWindow(Message{window, message, wParam, lParam}, std::nullopt).value_or(0);
}

std::optional<LResult> sendMessageTimeout(WindowHandle window, std::uint32_t message, WParam wParam,
                                          LParam lParam, std::uint32_t timeoutMs) {
    return sendToWindow(Message{window, message, wParam, lParam},
                        std::chrono::milliseconds(timeoutMs));
}

int getMessage(Message& out) {
    auto& ws = sim::detail::windowSystem();
    std::unique_lock lock(ws.mutex);
    const auto queue = sim::detail::currentQueue(ws);
    for (;;) {
        std::optional<WindowClock::time_point> nextTimer;
        switch (retrieve(lock, ws, *queue, out, nextTimer)) {
            case Retrieved::Message:
                return 1;
            case Retrieved::Quit:
                return 0;
            case Retrieved::Nothing:
                break;
        }
        ++queue->responsiveWaits;
        queue->inGetMessage = true;
        sim::detail::noteIdleWaitBegun();
        if (nextTimer) {
            queue->wake.wait_until(lock, sim::detail::waitDeadline(*nextTimer));
        } else {
            queue->wake.wait(lock);
        }
        queue->inGetMessage = false;
        --queue->responsiveWaits;
    }
}

bool peekMessage(Message& out) {
    auto& ws = sim::detail::windowSystem();
    std::unique_lock lock(ws.mutex);
    const auto queue = sim::detail::currentQueue(ws);
    std::optional<WindowClock::time_point> nextTimer;
    return retrieve(lock, ws, *queue, out, nextTimer) != Retrieved::Nothing;
}

LResult dispatchMessage(const Message& message) {
    if (message.window == WindowHandle::None) {
        return 0;  // thread messages have no window to go to
    }
    WindowHandler* handler = nullptr;
    {
        auto& ws = sim::detail::windowSystem();
        const std::lock_guard lock(ws.mutex);
        handler = ownHandler(ws, message.window);
    }
    if (handler == nullptr) {
        return 0;
    }
    return handler->handleMessage(message.window, message.message, message.wParam, message.lParam);
}

void postQuitMessage(int exitCode) {
    auto& ws = sim::detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto queue = sim::detail::currentQueue(ws);
    queue->quit = exitCode;
    queue->wake.notify_all();
}

namespace {

// COPYDATASTRUCT's layout.
struct CopyDataRecord {
    std::uintptr_t dwData;
    std::uint32_t cbData;
    const void* lpData;
};

// The record and a copy of the data, as the system makes one for a window
// of another process: alive until the message has been handled.
struct CopyDataPayload {
    std::vector<std::byte> bytes;
    CopyDataRecord record{};
};

}  // namespace

std::optional<LResult> sendCopyData(WindowHandle to, WindowHandle from, std::uintptr_t dwData,
                                    std::span<const std::byte> data, std::uint32_t timeoutMs) {
    auto payload = std::make_shared<CopyDataPayload>();
    payload->bytes.assign(data.begin(), data.end());
    payload->record =
        CopyDataRecord{dwData, static_cast<std::uint32_t>(data.size()), payload->bytes.data()};
    const auto lParam = reinterpret_cast<LParam>(&payload->record);
    return sendToWindow(Message{to, msg::kCopyData, static_cast<WParam>(from), lParam},
                        std::chrono::milliseconds(timeoutMs), std::move(payload));
}

CopyData copyDataFromLParam(LParam lParam) {
    const auto* record = reinterpret_cast<const CopyDataRecord*>(lParam);
    if (record == nullptr) {
        return {};
    }
    return CopyData{record->dwData,
                    std::span(static_cast<const std::byte*>(record->lpData), record->cbData)};
}

}  // namespace platform

namespace platform::sim {

std::vector<NoticeAnswer> broadcastDeviceChange(WParam event, LParam data,
                                                std::chrono::milliseconds timeoutPerWindow) {
    auto& ws = detail::windowSystem();
    std::unique_lock lock(ws.mutex);
    const auto own = detail::currentQueue(ws);
    // Queued on each window's own thread like any message sent from another
    // thread: it runs there when that thread next retrieves messages (the
    // caller's windows while it waits here).
    std::vector<std::shared_ptr<SentMessage>> sent;
    for (const auto& [value, record] : ws.windows) {
        const auto target = detail::findQueue(ws, record->thread);
        if (record->destroying || !target || !target->alive) {
            continue;
        }
        auto notice = std::make_shared<SentMessage>();
        notice->message = Message{record->handle, msg::kDeviceChange, event, data};
        notice->sender = own;
        target->sent.push_back(notice);
        target->wake.notify_all();
        sent.push_back(std::move(notice));
    }
    std::vector<NoticeAnswer> answers;
    for (const auto& notice : sent) {
        // A window that does not answer in time is skipped, as a broadcast
        // with a timeout skips a hung window.
        const auto deadline = WindowClock::now() + timeoutPerWindow;
        const bool answered = awaitAnswer(lock, ws, *own, *notice, [&] {
            return own->wake.wait_until(lock, deadline) != std::cv_status::timeout;
        });
        if (answered) {
            answers.push_back(NoticeAnswer{notice->message.window, notice->result});
        }
    }
    return answers;
}

}  // namespace platform::sim

namespace platform::sim {

bool threadIdle(ThreadId thread) {
    {
        auto& ws = detail::windowSystem();
        const std::lock_guard lock(ws.mutex);
        const auto queue = detail::findQueue(ws, thread);
        if (queue && queue->inGetMessage && queue->posted.empty() && queue->sent.empty() &&
            !queue->quit) {
            return true;
        }
    }
    return detail::waitsForClock(thread);
}

bool waitUntilThreadIdle(ThreadId thread, std::chrono::nanoseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // A thread that stays busy is looked at again now and then all the
    // same, so that a wait begun unseen cannot hold this up to the limit.
    constexpr auto kLookAgain = std::chrono::milliseconds(1);
    for (;;) {
        const std::uint64_t begun = detail::idleWaitsBegun();
        if (threadIdle(thread)) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            return false;
        }
        const auto lookAgain = std::min(until, now + kLookAgain);
        while (detail::idleWaitsBegun() == begun && std::chrono::steady_clock::now() < lookAgain) {
            std::this_thread::yield();
        }
    }
}

std::size_t postedMessageCount(ThreadId thread) {
    auto& ws = detail::windowSystem();
    const std::lock_guard lock(ws.mutex);
    const auto queue = detail::findQueue(ws, thread);
    return queue ? queue->posted.size() : 0;
}

}  // namespace platform::sim
