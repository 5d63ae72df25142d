// The state of the simulated window manager: windows, the message queue of
// every thread that has one, and the timers. One lock guards all of it;
// handlers always run with it released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform::sim::detail {

using WindowClock = std::chrono::steady_clock;

struct ThreadQueue;

// USERPostMessageLimit's default: posted messages a queue holds at most.
inline constexpr std::size_t kPostedMessageQuota = 10000;

// A SendMessage to another thread, waiting for its answer.
struct SentMessage {
    Message message;
    LResult result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
    // What lParam points to, when the message carries its own copy of it
    // (WM_COPYDATA): kept until the message has been handled, however late.
    std::shared_ptr<const void> payload;
};

struct ThreadQueue {
    ThreadId thread = 0;
    bool alive = true;
    std::condition_variable wake;  // something arrived, or a reply came back
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<Message> posted;
    std::optional<int> quit;  // postQuitMessage's code until WM_QUIT is retrieved
    // What IsHungAppWindow looks at: when the thread last asked for a
    // message, and whether it is waiting for one (or for a sent message's
    // answer, answering messages sent to it meanwhile) right now.
    WindowClock::time_point lastRetrieval;
    int responsiveWaits = 0;
    bool inGetMessage = false;  // blocked in getMessage, its queue found empty
};

// Windows calls a thread hung when it has not asked for a message for this
// long and is not waiting for one.
inline constexpr std::chrono::milliseconds kHungAfter{5000};
bool isHung(const ThreadQueue& queue, WindowClock::time_point now);

struct Timer {
    std::chrono::milliseconds period{0};
    WindowClock::time_point due;
};

struct WindowRecord {
    WindowHandle handle = WindowHandle::None;
    ThreadId thread = 0;
    ProcessId process = 0;
    WindowHandler* handler = nullptr;
    std::u16string className;
    std::u16string title;
    std::uint32_t style = 0;
    bool destroying = false;
    std::map<std::uintptr_t, Timer> timers;
};

struct WindowSystem {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows;  // live windows only
    std::map<ThreadId, std::shared_ptr<ThreadQueue>> queues;
    std::uintptr_t nextWindow = 0x10010;
    std::vector<std::u16string> failingTitles;  // failWindowCreation
    std::size_t windowLookups = 0;              // findWindow calls since the last reset
};

WindowSystem& windowSystem();

// Called with the lock held.
std::shared_ptr<WindowRecord> findWindowRecord(WindowSystem& ws, WindowHandle window);
// The calling thread's queue, made on its first window or message call as
// Windows makes it on a thread's first user32 call.
std::shared_ptr<ThreadQueue> currentQueue(WindowSystem& ws);
std::shared_ptr<ThreadQueue> findQueue(WindowSystem& ws, ThreadId thread);

// The first due timer of the calling thread's windows, rescheduled as taken;
// nullopt when none is due. nextDue receives when the next one falls due.
std::optional<Message> takeDueTimer(WindowSystem& ws, ThreadId thread, WindowClock::time_point now,
                                    std::optional<WindowClock::time_point>& nextDue);

}  // namespace platform::sim::detail
