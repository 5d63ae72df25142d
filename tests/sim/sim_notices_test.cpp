// System notices reach a window through its own thread's message retrieval,
// as Windows delivers them, never as a call on the thread that caused them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using platform::LParam;
using platform::LResult;
using platform::WindowHandle;
using platform::WParam;
namespace msg = platform::msg;
using namespace std::chrono_literals;

// Checks on which thread, and when, a window hears of device and session changes. NoticeLog is the
// window handler that records each notice, and LoopThread runs such a window on a thread with its
// own message loop. A device change is broadcast and the windows' answers are collected, so a test
// can compare them with the log. A session change is only posted, and only to windows registered
// for it. The tests begin with a reset, and destroy their own windows before the logs behind them
// go out of scope.
constexpr std::uint32_t kStop = msg::kUser + 1;

// Logs each notice with the thread it ran on.
class NoticeLog final : public platform::WindowHandler {
  public:
    struct Entry {
        std::uint32_t message;
        WParam wParam;
        platform::ThreadId thread;
    };
    std::atomic<bool> hang{false};  // a device notice blocks until cleared

    LResult handleMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                          LParam lParam) override {
        if (message == msg::kDeviceChange || message == msg::kWtsSessionChange) {
            {
                // Held for the push alone. A handler that hangs below would otherwise keep the
                // mutex and block entries() on the test's thread.
                const std::lock_guard lock(mutex_);
                entries_.push_back(Entry{message, wParam, platform::currentThreadId()});
            }
            while (message == msg::kDeviceChange && hang.load()) {
                platform::sleepMs(1);
            }
            // 0x55 is an answer a test can recognise as coming from this handler.
            return message == msg::kDeviceChange ? 0x55 : 0;
        }
        // A quit message ends the loop of the thread that posts it, so the destructor sends kStop
        // here instead of calling postQuitMessage on its own thread.
        if (message == kStop) {
            platform::postQuitMessage(0);
            return 0;
        }
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
    std::vector<Entry> entries() const {
        // Returns a copy made under the lock, as the window's thread may still be adding entries
        // while a test reads.
        const std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// A window with its message loop on a thread of its own.
class LoopThread {
  public:
    LoopThread() {
        thread_ = platform::createThread(&LoopThread::run, this, 0);
        // Returns only once the window exists, so a broadcast made right after construction finds
        // it. The thread starts in the body, when log and window_ are already constructed.
        while (window_.load() == WindowHandle::None) {
            platform::sleepMs(1);
        }
    }
    ~LoopThread() {
        // Must come before the post: a handler still looping on hang would never get back to
        // getMessage to take kStop.
        log.hang = false;
        platform::postMessage(window_.load(), kStop, 0, 0);
        // run() uses log and window_ through its pointer to this object, so the thread is waited
        // for before the members go.
        platform::waitForSingleObject(thread_.handle.get(), 5000);
    }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    WindowHandle window() const { return window_.load(); }
    platform::ThreadId id() const { return thread_.id; }
    NoticeLog log;

  private:
    static std::uint32_t run(void* self) {
        auto& t = *static_cast<LoopThread*>(self);
        platform::WindowSpec params;
        // Created here and not in the constructor, because a window belongs to the thread that
        // creates it and gets its messages there.
        const WindowHandle window = platform::createWindow(params, t.log);
        platform::registerSessionNotification(window);
        // Stored after the registration, so a constructor that has returned implies both steps are
        // done.
        t.window_.store(window);
        platform::Message m;
        // Zero means quit and a negative value an error; both end the loop.
        while (platform::getMessage(m) > 0) {
            platform::dispatchMessage(m);
        }
        platform::destroyWindow(window);
        return 0;
    }
    std::atomic<WindowHandle> window_{WindowHandle::None};
    platform::CreatedThread thread_;
};

// The window belongs to the calling thread, and log has to outlive it.
WindowHandle MakeWindow(NoticeLog& log) {
    const platform::WindowSpec params;
    return platform::createWindow(params, log);
}

TEST(SimNotices, DeviceChangeRunsOnEachWindowsOwnThreadAndBringsItsAnswer) {
    platform::sim::reset();
    LoopThread other;
    NoticeLog own;
    const WindowHandle ownWindow = MakeWindow(own);
    const auto answers = platform::sim::broadcastDeviceChange(7, 0);
    // One answer from the loop thread's window and one from the window of this thread, which is
    // itself the broadcaster.
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.answer, 0x55);
    }
    ASSERT_EQ(other.log.entries().size(), 1u);
    EXPECT_EQ(other.log.entries()[0].thread, other.id()) << "not on the broadcasting thread";
    EXPECT_EQ(other.log.entries()[0].wParam, 7u);
    ASSERT_EQ(own.entries().size(), 1u);
    EXPECT_EQ(own.entries()[0].thread, platform::currentThreadId());
    platform::destroyWindow(ownWindow);
}

TEST(SimNotices, AHungWindowIsLeftOutAfterItsTimeout) {
    platform::sim::reset();
    LoopThread hung;
    hung.log.hang = true;
    NoticeLog own;
    const WindowHandle ownWindow = MakeWindow(own);
    // The hung window stays in its handler beyond the 50 ms, so just one of the two answers comes
    // back.
    const auto answers = platform::sim::broadcastDeviceChange(7, 0, 50ms);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].window, ownWindow);
    EXPECT_EQ(own.entries().size(), 1u) << "the others still get theirs";
    platform::destroyWindow(ownWindow);
}

TEST(SimNotices, SessionChangesArePostedToRegisteredWindowsOnly) {
    platform::sim::reset();
    NoticeLog registered;
    NoticeLog unregistered;
    const WindowHandle first = MakeWindow(registered);
    const WindowHandle second = MakeWindow(unregistered);
    ASSERT_TRUE(platform::registerSessionNotification(first));

    // The result is the number of windows posted to: one of the two is registered.
    EXPECT_EQ(platform::sim::postSessionChange(7, 1), 1u);
    EXPECT_TRUE(registered.entries().empty()) << "posted: nothing runs until it is retrieved";
    platform::Message m;
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.window, first);
    EXPECT_EQ(m.message, msg::kWtsSessionChange);
    EXPECT_EQ(m.lParam, 1);
    platform::dispatchMessage(m);
    ASSERT_EQ(registered.entries().size(), 1u);
    EXPECT_EQ(registered.entries()[0].wParam, 7u);
    // The queue is empty after one message, so the notice was not posted twice, nor to the second
    // window of this same thread.
    EXPECT_FALSE(platform::peekMessage(m));
    EXPECT_TRUE(unregistered.entries().empty());

    ASSERT_TRUE(platform::unregisterSessionNotification(first));
    EXPECT_EQ(platform::sim::postSessionChange(8, 1), 0u);
    platform::destroyWindow(first);
    platform::destroyWindow(second);
}

}  // namespace
