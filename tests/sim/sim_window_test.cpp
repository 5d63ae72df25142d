// The window system where a thread ends: what Windows does on its own at a
// thread's end, the simulation does too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/messages.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using platform::LParam;
using platform::LResult;
using platform::WindowHandle;
using platform::WParam;

// Checks what remains of a thread's windows, messages and priority while it runs and after it
// ends. Answering is the handler behind the windows: it gives one message a fixed answer and
// counts another. The tests start real threads and steer them with semaphores and atomics, so each
// step waits until the other thread has reached a known point. Objects that a thread works on live
// on the test's stack, which is why the thread is waited for before the test leaves them.
constexpr std::uint32_t kSent = platform::msg::kUser + 1;
constexpr std::uint32_t kPing = platform::msg::kUser + 2;

class Answering final : public platform::WindowHandler {
  public:
    // Atomic because the window's thread counts while the test's thread reads.
    std::atomic<int> pings{0};
    LResult handleMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                          LParam lParam) override {
        if (message == kSent) {
            // Not zero, so a handled message can be told from a sender that was let go without an
            // answer.
            return 77;
        }
        if (message == kPing) {
            ++pings;
            return 0;
        }
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
};

TEST(SimWindows, ASenderWaitingOnAThreadThatEndsGetsZero) {
    // The owner never retrieves the sent message; its end must free the sender.
    struct Owner {
        Answering handler;
        std::atomic<WindowHandle> window{WindowHandle::None};
        platform::UniqueHandle end = platform::createSemaphore(0, 1);
    } owner;
    auto ownerThread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& o = *static_cast<Owner*>(p);
            platform::WindowSpec params;
            o.window.store(platform::createWindow(params, o.handler));
            // Waits on a semaphore and not in a message loop, so a message sent to this window
            // stays unanswered until the thread ends.
            platform::waitForSingleObject(o.end.get(), platform::kInfinite);
            return 0;
        },
        &owner, 0);
    // The sender takes the handle as its target at construction, so the window must exist first.
    while (owner.window.load() == WindowHandle::None) {
        platform::sleepMs(1);
    }

    struct Sender {
        explicit Sender(WindowHandle to) : target(to) {}
        WindowHandle target;
        Answering handler;
        std::atomic<WindowHandle> window{WindowHandle::None};
        // Starts at -1 while the handler would give 77, so the final 0 can come only from a
        // sendMessage that returned unanswered.
        std::atomic<LResult> answer{-1};
    } sender(owner.window.load());
    auto senderThread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& s = *static_cast<Sender*>(p);
            platform::WindowSpec params;
            s.window.store(platform::createWindow(params, s.handler));
            // Blocks until the owner ends. Meanwhile this thread still handles messages sent to
            // its own window, which the test uses to find out that it has got this far.
            s.answer = platform::sendMessage(s.target, kSent, 0, 0);
            platform::destroyWindow(s.window.load());
            return 0;
        },
        &sender, 0);
    while (sender.window.load() == WindowHandle::None) {
        platform::sleepMs(1);
    }
    // Answered only once the sender waits in its sendMessage.
    platform::sendMessage(sender.window.load(), kPing, 0, 0);
    ASSERT_EQ(sender.handler.pings.load(), 1);

    // Released only after the ping was answered. If the owner ended earlier, the sender might find
    // its target already gone and never wait at all.
    platform::releaseSemaphore(owner.end.get());
    ASSERT_EQ(platform::waitForSingleObject(ownerThread.handle.get(), 5000),
              platform::WaitResult::Signaled);
    // With the owner gone, the sender has to return by itself; the time limit turns a sender that
    // stays blocked into a failed test.
    ASSERT_EQ(platform::waitForSingleObject(senderThread.handle.get(), 5000),
              platform::WaitResult::Signaled);
    EXPECT_EQ(sender.answer.load(), 0);
    EXPECT_FALSE(platform::isWindow(owner.window.load()));
    EXPECT_EQ(owner.handler.pings.load(), 0);
}

TEST(SimWindows, WindowsOfAnyEndedThreadDie) {
    // Also a thread the platform did not start (a std::thread).
    Answering handler;
    WindowHandle window = WindowHandle::None;
    // Joined at once, so the thread has fully ended, and its write to window is visible, before
    // the handle is looked at.
    std::thread([&] {
        platform::WindowSpec params;
        window = platform::createWindow(params, handler);
    }).join();
    ASSERT_NE(window, WindowHandle::None);
    EXPECT_FALSE(platform::isWindow(window));
    EXPECT_FALSE(platform::postMessage(window, kPing, 0, 0));
    // The handler would give 77; a dead window gives 0 and does not block the caller.
    EXPECT_EQ(platform::sendMessage(window, kSent, 0, 0), 0);
}

TEST(SimWindows, ThreadIdsStayUniqueAcrossThreads) {
    std::atomic<platform::ThreadId> fromStd{0};
    // The first thread has ended before the second starts, so the checks below also cover an id
    // being handed out again too soon.
    std::thread([&] { fromStd = platform::currentThreadId(); }).join();
    auto created = platform::createThread([](void*) -> std::uint32_t { return 0; }, nullptr, 0);
    platform::waitForSingleObject(created.handle.get(), 5000);
    const platform::ThreadId self = platform::currentThreadId();
    EXPECT_NE(fromStd.load(), 0u);
    EXPECT_NE(fromStd.load(), self);
    EXPECT_NE(created.id, self);
    EXPECT_NE(created.id, fromStd.load());
    EXPECT_EQ(platform::currentThreadId(), self) << "stable for a thread";
}

// A process that starts thread after thread, like an agent restarted by a
// fuzz target, must not keep a record for each ended one.
TEST(SimWindows, AThreadsPriorityEndsWithIt) {
    std::atomic<bool> mayEnd{false};
    auto created = platform::createThread(
        [](void* parameter) -> std::uint32_t {
            platform::setCurrentThreadPriority(platform::ThreadPriority::Highest);
            while (!static_cast<std::atomic<bool>*>(parameter)->load()) {
                std::this_thread::yield();
            }
            return 0;
        },
        &mayEnd, 0);
    ASSERT_TRUE(created.handle);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The new thread may not have run yet, so its priority is polled. The time limit lets the
    // check below fail instead of looping for good.
    while (platform::sim::threadPriority(created.id) != platform::ThreadPriority::Highest &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    EXPECT_EQ(platform::sim::threadPriority(created.id), platform::ThreadPriority::Highest);
    // The thread was held in its loop until now, because its priority can be read as Highest only
    // while it lives.
    mayEnd = true;
    ASSERT_EQ(platform::waitForSingleObject(created.handle.get(), 5000),
              platform::WaitResult::Signaled);
    // An ended thread reads as Normal, the same as one that never set a priority.
    EXPECT_EQ(platform::sim::threadPriority(created.id), platform::ThreadPriority::Normal);
}

// What a fuzz target watches to tell a worker that works through its queue
// from one that never finishes a job.
TEST(SimWindows, PostedMessageCountIsWhatTheThreadHasNotYetTaken) {
    std::atomic<platform::ThreadId> id{0};
    // The thread stops after a message as long as taken has reached mayTake. With 1 it holds the
    // first message; 2 lets it take one more and hold that; 100 lets it run on.
    std::atomic<int> mayTake{1};
    std::atomic<int> taken{0};
    std::thread thread([&] {
        platform::Message message;
        platform::peekMessage(message);  // the queue exists from here
        // Published after the peek, so whoever sees a non-zero id may post to the queue.
        id = platform::currentThreadId();
        while (platform::getMessage(message) > 0) {
            ++taken;
            while (taken.load() >= mayTake.load()) {
                std::this_thread::yield();
            }
        }
    });
    // Polls until pred holds or 10 s have passed, then asks once more, so the result is the state
    // at the end.
    const auto settles = [](auto pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred() && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return pred();
    };
    ASSERT_TRUE(settles([&] { return id.load() != 0; }));
    EXPECT_EQ(platform::sim::postedMessageCount(id), 0u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(platform::postThreadMessage(id, kPing, i, 0));
    }
    // The thread holds on to the first message it takes.
    EXPECT_TRUE(settles([&] { return taken.load() == 1; }));
    // Three were posted and one is taken: the message in work no longer counts, which leaves 2.
    EXPECT_EQ(platform::sim::postedMessageCount(id), 2u);
    mayTake = 2;
    EXPECT_TRUE(settles([&] { return taken.load() == 2; }));
    EXPECT_EQ(platform::sim::postedMessageCount(id), 1u);
    EXPECT_EQ(platform::sim::postedMessageCount(id + 1000), 0u) << "no such thread";

    // Queued behind the third ping and before the gate opens. The thread takes that ping, then
    // getMessage returns 0 for the quit message and the loop ends, so join can return.
    ASSERT_TRUE(platform::postThreadMessage(id, platform::msg::kQuit, 0, 0));
    mayTake = 100;
    thread.join();
}

}  // namespace
