// Windows, messages and timers: creation and destruction, the order of
// retrieval, SendMessage across threads, thread messages, timers, lookup.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "case_names.h"
#include "message_log.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "probe.h"

namespace {

using contract::MessageLog;
using platform::LParam;
using platform::LResult;
using platform::Message;
using platform::WaitResult;
using platform::WindowHandle;
using platform::WParam;
using namespace std::chrono_literals;
namespace msg = platform::msg;

// Exercises the platform's windows, queues and timers and compares what arrives with what was
// sent. A window's messages go to a MessageLog, which records them and may answer them itself;
// kPassOn leaves the answer to the default procedure. Single-thread tests post to their own queue
// and retrieve from it, while cross-thread tests start a second thread that creates a window,
// publishes its handle through an atomic and runs a message loop until kStop. That handle must be
// published before anything is sent to it, and the thread must end before the objects it uses go
// out of scope.
constexpr std::uint32_t kFirst = msg::kUser + 1;
constexpr std::uint32_t kSecond = msg::kUser + 2;
constexpr std::uint32_t kThird = msg::kUser + 3;
// The numbers rise from kFirst to kStop, so one numbersBetween(kFirst, kStop) call collects all
// six kinds in the order they were handled, without the system's own messages, which lie below
// kUser.
constexpr std::uint32_t kSent = msg::kUser + 10;
constexpr std::uint32_t kReady = msg::kUser + 11;
constexpr std::uint32_t kStop = msg::kUser + 12;

// The log becomes the window's handler and is held by the caller, so it must outlive the window:
// messages still reach it during destruction, up to WM_NCDESTROY. The default style lacks
// kVisible, so the tests put nothing on the screen.
WindowHandle makeWindow(MessageLog& log, std::u16string_view title = u"",
                        std::u16string_view className = u"",
                        std::uint32_t style = platform::style::kPopup) {
    platform::WindowSpec params;
    params.className = className;
    params.title = title;
    params.style = style;
    return platform::createWindow(params, log);
}

// Retrieves and dispatches whatever is waiting, without blocking.
void drainQueue() {
    Message m;
    // Messages that a handler posts during dispatch are retrieved as well, because the loop ends
    // only at the first peek that finds nothing.
    while (platform::peekMessage(m)) {
        platform::dispatchMessage(m);
    }
}

TEST(WindowContract, CreationAndDestructionMessagesInOrder) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_NE(window, WindowHandle::None);
    EXPECT_TRUE(platform::isWindow(window));
    EXPECT_EQ(platform::windowThreadProcessId(window), platform::currentThreadId());

    ASSERT_TRUE(platform::destroyWindow(window));
    EXPECT_FALSE(platform::isWindow(window));
    EXPECT_FALSE(platform::destroyWindow(window)) << "a second destroy finds no window";
    // Zero stands for no thread, so a caller can tell a stale handle from a live one without a
    // separate isWindow call.
    EXPECT_EQ(platform::windowThreadProcessId(window), 0u);

    // Other messages may come between these four, so the log is reduced to them before the order
    // is compared.
    std::vector<std::uint32_t> lifecycle;
    for (const auto& entry : log.messages()) {
        if (entry.message == msg::kNcCreate || entry.message == msg::kCreate ||
            entry.message == msg::kDestroy || entry.message == msg::kNcDestroy) {
            lifecycle.push_back(entry.message);
        }
    }
    const std::vector<std::uint32_t> expected{msg::kNcCreate, msg::kCreate, msg::kDestroy,
                                              msg::kNcDestroy};
    EXPECT_EQ(lifecycle, expected);
    // This looks at the unfiltered log, so a late message of any other kind would show here
    // although the comparison above ignores it.
    EXPECT_EQ(log.messages().back().message, msg::kNcDestroy) << "nothing after WM_NCDESTROY";
}

TEST(WindowContract, CreateAnsweredWithMinusOneFailsTheCreation) {
    // Only WM_CREATE is answered with -1. WM_NCCREATE is passed on, so creation gets past that
    // first step and fails at the second.
    MessageLog log([](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
        return message == msg::kCreate ? -1 : MessageLog::kPassOn;
    });
    const WindowHandle window = makeWindow(log, u"D73 contract refused window");
    EXPECT_EQ(window, WindowHandle::None);
    // No handle came back to test with isWindow, so the window is looked up by a title that no
    // other test uses.
    EXPECT_EQ(platform::findWindow(std::nullopt, u"D73 contract refused window"),
              WindowHandle::None);
    const auto seen = log.numbersBetween(0, msg::kNcDestroy);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), msg::kNcDestroy) << "the refused window is destroyed";
    // Windows destroys the refused window with DestroyWindow, so WM_DESTROY
    // comes before WM_NCDESTROY; Wine 8 sends only WM_NCDESTROY.
    if (!contract::runningUnderWine()) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), msg::kDestroy), seen.end());
    }
}

// The quit request is made between the first and second post, yet it must be reported last: it is
// held back until the posted messages have been retrieved. The loop therefore sees kFirst, kSecond
// and kThird, and then getMessage returns 0.
TEST(WindowContract, PostedMessagesComeInOrderAndQuitComesLast) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_NE(window, WindowHandle::None);
    ASSERT_TRUE(platform::postMessage(window, kFirst, 1, 0));
    platform::postQuitMessage(7);
    ASSERT_TRUE(platform::postMessage(window, kSecond, 2, 0));
    ASSERT_TRUE(platform::postMessage(window, kThird, 3, 0));

    std::vector<std::uint32_t> order;
    Message m;
    // Kept outside the loop condition so that the final result can be checked: 0 means WM_QUIT,
    // while a negative value would end the loop as well but mean failure.
    int got = 0;
    while ((got = platform::getMessage(m)) > 0) {
        EXPECT_EQ(m.window, window);
        order.push_back(m.message);
        platform::dispatchMessage(m);
    }
    EXPECT_EQ(got, 0) << "WM_QUIT ends the loop";
    EXPECT_EQ(m.message, msg::kQuit);
    // The exit code given to postQuitMessage travels in wParam of the message that ended the loop,
    // which is still in m.
    EXPECT_EQ(m.wParam, 7u);
    const std::vector<std::uint32_t> expected{kFirst, kSecond, kThird};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(log.numbersBetween(kFirst, kThird), expected) << "dispatch reached the handler";
    platform::destroyWindow(window);
}

// A window on a thread of its own, with its message loop; the loop ends on
// kStop.
class WindowThread {
  public:
    // Returns once the new thread has stored its handle, or after 5 seconds. The thread then waits
    // on go_ and retrieves nothing, so a test can fill its queue first. Callers check window()
    // against None, because a failed creation also gets this far.
    WindowThread()
        : log_([](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
              // The handler runs on the window's own thread, which is where postQuitMessage has to
              // be called: it ends the loop of the calling thread.
              if (message == kStop) {
                  platform::postQuitMessage(0);
                  return 0;
              }
              // The answer carries the id of the thread that ran the handler. With thread id 4321
              // the sender gets 5321, which shows both that the answer came back and where it was
              // made.
              if (message == kSent) {
                  return 1000 + static_cast<LResult>(platform::currentThreadId());
              }
              return MessageLog::kPassOn;
          }) {
        // The thread starts in the constructor's body, when all members are initialised, including
        // the semaphores declared below log_. Starting it from the initialiser list could let run
        // use them too early.
        thread_ = platform::createThread(&WindowThread::run, this, 0);
        platform::waitForSingleObject(created_.get(), 5000);
    }
    // Works whether or not go() was called: kStop is queued first, so a thread released only here
    // finds it as soon as its loop starts. The wait is needed because run uses log_, window_ and
    // the semaphores of this object. If the thread has already ended, the post fails and the wait
    // returns at once.
    ~WindowThread() {
        platform::postMessage(window_.load(), kStop, 0, 0);
        platform::releaseSemaphore(go_.get());
        platform::waitForSingleObject(thread_.handle.get(), 5000);
    }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    WindowHandle window() const { return window_.load(); }
    platform::ThreadId id() const { return thread_.id; }
    const MessageLog& log() const { return log_; }
    // Lets the thread go on into its message loop.
    void go() { platform::releaseSemaphore(go_.get()); }
    // Waits for the thread itself, not for its window, so true means that the loop has ended and
    // destroyWindow has been called. Tests read the log after this, when nothing is being added
    // any more.
    bool ended(std::uint32_t timeoutMs) {
        return platform::waitForSingleObject(thread_.handle.get(), timeoutMs) ==
               WaitResult::Signaled;
    }

  private:
    static std::uint32_t run(void* self) {
        auto& t = *static_cast<WindowThread*>(self);
        platform::WindowSpec params;
        // The handle must be stored before created_ is released, since the constructor returns on
        // that signal and the tests read window() straight away.
        t.window_.store(platform::createWindow(params, t.log_));
        platform::releaseSemaphore(t.created_.get());
        // Long enough to count as hung; the destructor lets it go in any case.
        platform::waitForSingleObject(t.go_.get(), 60000);
        Message m;
        while (platform::getMessage(m) > 0) {
            platform::dispatchMessage(m);
        }
        // A window can be destroyed only by the thread that created it, so this happens here after
        // the loop and not in the destructor, which runs on the test's thread.
        platform::destroyWindow(t.window_.load());
        return 0;
    }

    MessageLog log_;
    // Written by the window's thread and read by the test's thread, hence atomic. It keeps its
    // value after the window is gone, which lets tests use the stale handle.
    std::atomic<WindowHandle> window_{WindowHandle::None};
    platform::UniqueHandle created_ = platform::createSemaphore(0, 1);
    platform::UniqueHandle go_ = platform::createSemaphore(0, 1);
    platform::CreatedThread thread_;
};

// Sends kSent to target from a thread of its own; its window answers kPing
// only while the thread waits in that sendMessage, which tells the test that
// kSent is queued.
struct Sender {
    // The caller keeps this object alive until the thread running run() has ended, because that
    // thread works on it directly.
    explicit Sender(WindowHandle to) : target(to) {}
    WindowHandle target;
    std::atomic<WindowHandle> window{WindowHandle::None};
    std::atomic<LResult> answer{0};
    MessageLog log;

    static std::uint32_t run(void* self) {
        auto& s = *static_cast<Sender*>(self);
        platform::WindowSpec params;
        s.window.store(platform::createWindow(params, s.log));
        // Blocks until the target's thread handles kSent. This thread has no message loop, so
        // messages sent to its own window in the meantime are handled inside this call.
        s.answer = platform::sendMessage(s.target, kSent, 0, 0);
        platform::destroyWindow(s.window.load());
        return 0;
    }
};

TEST(WindowContract, SentMessagesOvertakePostedOnesAndRunOnTheOwnerThread) {
    WindowThread owner;  // retrieves nothing until go()
    const WindowHandle target = owner.window();
    ASSERT_NE(target, WindowHandle::None);
    // These two are posted before kSent is sent, so if arrival alone decided the order they would
    // be handled first.
    ASSERT_TRUE(platform::postMessage(target, kFirst, 0, 0));
    ASSERT_TRUE(platform::postMessage(target, kSecond, 0, 0));

    Sender sender(target);
    auto senderThread = platform::createThread(&Sender::run, &sender, 0);
    // The sender's thread publishes its handle just before it sends, so a handle other than None
    // says that the window exists but not yet that kSent is queued.
    while (sender.window.load() == WindowHandle::None) {
        platform::sleepMs(1);
    }
    // Returns once the sender has handled kReady, which it can do only while waiting in its own
    // sendMessage. By then kSent is pending at the owner, so releasing the owner afterwards makes
    // the order certain and not a matter of timing.
    platform::sendMessage(sender.window.load(), kReady, 0, 0);
    ASSERT_EQ(sender.log.numbersBetween(kReady, kReady).size(), 1u);
    owner.go();

    ASSERT_EQ(platform::waitForSingleObject(senderThread.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_EQ(sender.answer.load(), 1000 + static_cast<LResult>(owner.id()))
        << "the owner thread's answer";
    // Posted only after the sender has its answer, so kStop goes behind kFirst and kSecond and the
    // expected list has one possible order.
    ASSERT_TRUE(platform::postMessage(target, kStop, 0, 0));
    ASSERT_TRUE(owner.ended(5000));
    const std::vector<std::uint32_t> expected{kSent, kFirst, kSecond, kStop};
    EXPECT_EQ(owner.log().numbersBetween(kFirst, kStop), expected)
        << "the sent message is handled before the posted ones";
    // Covers the whole log, creation and destruction included: the handler must run on the owner's
    // thread even for kSent, which came from another one.
    for (const auto& entry : owner.log().messages()) {
        EXPECT_EQ(entry.thread, owner.id()) << "message " << entry.message;
    }
}

TEST(WindowContract, SendWithTimeoutGivesUpOnABusyThreadAndGetsTheAnswerOnceItRetrieves) {
    WindowThread owner;  // retrieves nothing until go()
    const WindowHandle target = owner.window();
    ASSERT_NE(target, WindowHandle::None);
    // The owner is blocked on its semaphore, but for far less than 5 seconds, so this send runs
    // out its 200 ms and does not fail because of a hung thread.
    EXPECT_EQ(platform::sendMessageTimeout(target, kSent, 0, 0, 200), std::nullopt);
    owner.go();
    // A missing answer and an answer of 0 are different results here, so the value is compared as
    // an optional holding 1000 plus the owner's id.
    EXPECT_EQ(platform::sendMessageTimeout(target, kSent, 0, 0, 5000),
              std::optional<LResult>(1000 + static_cast<LResult>(owner.id())));
    ASSERT_TRUE(platform::postMessage(target, kStop, 0, 0));
    ASSERT_TRUE(owner.ended(5000));
    EXPECT_EQ(platform::sendMessageTimeout(target, kSent, 0, 0, 200), std::nullopt)
        << "a window that is gone gives no answer";
}

// A thread that has asked for no message for over 5 seconds and is not
// waiting for one is hung: a timed send gives up at once and its message is
// never delivered (one that merely timed out would be handled later).
TEST(WindowContract, SendWithTimeoutDropsItsMessageForAHungThread) {
    WindowThread owner;  // waits on no message until go()
    const WindowHandle target = owner.window();
    ASSERT_NE(target, WindowHandle::None);
    // One second past the 5 second limit, so that the owner counts as hung when the send is made.
    contract::letTimePass(std::chrono::seconds(6));
    // The timeout is far longer than the send should need, and still fits the owner's own wait: 6
    // seconds plus 20 are 26, under the 60 it stays blocked for. The owner therefore cannot start
    // retrieving during the call.
    EXPECT_EQ(platform::sendMessageTimeout(target, kSent, 0, 0, 20000), std::nullopt);
    owner.go();
    ASSERT_TRUE(platform::postMessage(target, kStop, 0, 0));
    ASSERT_TRUE(owner.ended(5000));
    // Sent messages are handled before posted ones, so a kSent still pending would have been
    // logged before kStop ended the loop. With the thread ended, an empty result means that it was
    // dropped and is not merely late.
    EXPECT_TRUE(owner.log().numbersBetween(kSent, kSent).empty())
        << "the message reached the hung window";
}

// The same for WM_COPYDATA, which the agent sends to the display program.
TEST(WindowContract, CopyDataGivesUpOnAHungThread) {
    WindowThread owner;
    const WindowHandle target = owner.window();
    ASSERT_NE(target, WindowHandle::None);
    contract::letTimePass(std::chrono::seconds(6));
    const std::array<std::byte, 3> payload{std::byte{1}, std::byte{2}, std::byte{3}};
    // No sending window is named here; None is passed, since just the missing answer and the
    // undelivered record matter.
    EXPECT_EQ(platform::sendCopyData(target, WindowHandle::None, 1, payload, 20000), std::nullopt);
    owner.go();
    ASSERT_TRUE(platform::postMessage(target, kStop, 0, 0));
    ASSERT_TRUE(owner.ended(5000));
    EXPECT_TRUE(owner.log().numbersBetween(msg::kCopyData, msg::kCopyData).empty())
        << "the record reached the hung window";
}

TEST(WindowContract, ASenderAnswersMessagesSentToItWhileItWaits) {
    // The owner of the target sends back to the waiting sender from inside
    // its handler: the sender handles that inside its own sendMessage.
    constexpr std::uint32_t kPing = msg::kUser + 20;
    constexpr std::uint32_t kPong = msg::kUser + 21;
    // Answers kPong on the test's thread. That thread runs no loop in this test, so the handler
    // can be reached only through the sendMessage that is waiting for kPing.
    MessageLog own([](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
        return message == kPong ? 5 : MessageLog::kPassOn;
    });
    const WindowHandle ownWindow = makeWindow(own);
    struct Context {
        WindowHandle replyTo;
        std::atomic<WindowHandle> window{WindowHandle::None};
    } context{ownWindow};
    MessageLog remote([&context](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
        if (message == kPing) {
            // Both threads are inside sendMessage at this point. If the first sender did not
            // handle kPong while waiting, each would wait for the other without end. The added 1
            // shows that the inner answer passed through here.
            return platform::sendMessage(context.replyTo, kPong, 0, 0) + 1;
        }
        if (message == kStop) {
            platform::postQuitMessage(0);
            return 0;
        }
        return MessageLog::kPassOn;
    });
    // A thread gets a single pointer, so the two references are bundled. Start, context and remote
    // are locals of the test and stay valid because it waits for the thread before returning.
    struct Start {
        Context& context;
        MessageLog& log;
    } start{context, remote};
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& s = *static_cast<Start*>(p);
            platform::WindowSpec params;
            s.context.window.store(platform::createWindow(params, s.log));
            Message m;
            while (platform::getMessage(m) > 0) {
                platform::dispatchMessage(m);
            }
            platform::destroyWindow(s.context.window.load());
            return 0;
        },
        &start, 0);
    while (context.window.load() == WindowHandle::None) {
        platform::sleepMs(1);
    }
    // kPong is answered with 5 and the remote handler adds 1, so 6 proves the full round trip; an
    // answer from the default procedure would be 0.
    EXPECT_EQ(platform::sendMessage(context.window.load(), kPing, 0, 0), 6);
    EXPECT_EQ(own.numbersBetween(kPong, kPong).size(), 1u);
    platform::postMessage(context.window.load(), kStop, 0, 0);
    EXPECT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    platform::destroyWindow(ownWindow);
}

TEST(WindowContract, MessagesToAWindowWhoseThreadEndedFail) {
    // Declared outside the block so that the handle outlives the thread: the block's end runs
    // WindowThread's destructor, which posts kStop and waits for the thread to end.
    WindowHandle window = WindowHandle::None;
    {
        WindowThread other;
        window = other.window();
        ASSERT_NE(window, WindowHandle::None);
        other.go();
    }
    EXPECT_FALSE(platform::isWindow(window));
    EXPECT_FALSE(platform::postMessage(window, kFirst, 0, 0));
    // The call returns at once with 0 and does not wait for a thread that can no longer answer. A
    // live owner would have answered 1000 or more.
    EXPECT_EQ(platform::sendMessage(window, kSent, 0, 0), 0);
}

TEST(WindowContract, CopyDataCarriesItsValueAndBytesAcrossThreads) {
    struct Received {
        // The handler fills these fields on the window's thread and the test reads them on its
        // own, so both sides take the mutex.
        std::mutex mutex;
        std::uintptr_t dwData = 0;
        std::vector<std::byte> bytes;
        WParam from = 0;
    } received;
    std::atomic<WindowHandle> window{WindowHandle::None};
    // The lambda states no return type, so its returns must all deduce the same one; that is why 1
    // and 0 are written as LResult values.
    MessageLog log([&](WindowHandle, std::uint32_t message, WParam wParam, LParam lParam) {
        if (message == msg::kCopyData) {
            const auto data = platform::copyDataFromLParam(lParam);
            const std::lock_guard lock(received.mutex);
            received.dwData = data.dwData;
            // The bytes are copied because the sender's data may be used only while WM_COPYDATA is
            // being handled; a kept view would dangle once the handler returns.
            received.bytes.assign(data.data.begin(), data.data.end());
            received.from = wParam;
            return LResult{1};
        }
        if (message == kStop) {
            platform::postQuitMessage(0);
            return LResult{0};
        }
        return MessageLog::kPassOn;
    });
    struct Context {
        MessageLog& log;
        std::atomic<WindowHandle>& window;
    } context{log, window};
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& c = *static_cast<Context*>(p);
            platform::WindowSpec params;
            c.window.store(platform::createWindow(params, c.log));
            Message m;
            while (platform::getMessage(m) > 0) {
                platform::dispatchMessage(m);
            }
            platform::destroyWindow(c.window.load());
            return 0;
        },
        &context, 0);
    while (window.load() == WindowHandle::None) {
        platform::sleepMs(1);
    }
    MessageLog senderLog;
    const WindowHandle sender = makeWindow(senderLog);
    // A zero in the middle and a 0xFF show that the length decides what is carried: treating the
    // bytes as text would stop after the first one.
    const std::array<std::byte, 5> payload{std::byte{1}, std::byte{0}, std::byte{0xFF},
                                           std::byte{42}, std::byte{7}};
    EXPECT_EQ(platform::sendCopyData(window.load(), sender, 0xC0FFEE, payload, 5000),
              std::optional<LResult>(1));
    {
        const std::lock_guard lock(received.mutex);
        EXPECT_EQ(received.dwData, 0xC0FFEEu);
        EXPECT_EQ(received.bytes, std::vector<std::byte>(payload.begin(), payload.end()));
        // The receiver learns who sent the record from wParam, which holds the sending window's
        // handle.
        EXPECT_EQ(received.from, static_cast<WParam>(sender));
    }
    // The handler still runs and answers 1 for an empty record, so this differs from nullopt,
    // which would mean that no answer came.
    EXPECT_EQ(platform::sendCopyData(window.load(), sender, 3, {}, 5000), std::optional<LResult>(1))
        << "no bytes is fine";
    platform::postMessage(window.load(), kStop, 0, 0);
    EXPECT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    platform::destroyWindow(sender);
}

TEST(WindowContract, ThreadMessagesReachTheThreadWithNoWindow) {
    struct Context {
        // Tells the test that the queue exists. Without that signal the post could come too early
        // and fail, as it does for a thread without a queue.
        platform::UniqueHandle ready = platform::createSemaphore(0, 1);
        std::atomic<std::uint32_t> message{0};
        std::atomic<WParam> wParam{0};
        std::atomic<bool> noWindow{false};
    } context;
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& c = *static_cast<Context*>(p);
            Message m;
            platform::peekMessage(m);  // makes this thread's queue
            platform::releaseSemaphore(c.ready.get());
            if (platform::getMessage(m) > 0) {
                c.message = m.message;
                c.wParam = m.wParam;
                c.noWindow = m.window == WindowHandle::None;
                platform::dispatchMessage(m);  // goes nowhere
            }
            return 0;
        },
        &context, 0);
    ASSERT_EQ(platform::waitForSingleObject(context.ready.get(), 5000), WaitResult::Signaled);
    // Addressed by thread id and not by window, so the retrieved message has None as its window
    // and dispatch finds no handler for it.
    ASSERT_TRUE(platform::postThreadMessage(thread.id, kFirst, 99, 0));
    ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_EQ(context.message.load(), kFirst);
    EXPECT_EQ(context.wParam.load(), 99u);
    EXPECT_TRUE(context.noWindow.load());
}

TEST(WindowContract, QuitPostedAsAThreadMessageEndsGetMessage) {
    struct Context {
        platform::UniqueHandle ready = platform::createSemaphore(0, 1);
        // Starts at -2, which getMessage does not return, so a thread that never got as far as the
        // call cannot pass for one that received 0 or -1.
        std::atomic<int> got{-2};
        std::atomic<WParam> wParam{0};
    } context;
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& c = *static_cast<Context*>(p);
            Message m;
            platform::peekMessage(m);  // makes this thread's queue
            platform::releaseSemaphore(c.ready.get());
            c.got = platform::getMessage(m);
            c.wParam = m.wParam;
            return 0;
        },
        &context, 0);
    ASSERT_EQ(platform::waitForSingleObject(context.ready.get(), 5000), WaitResult::Signaled);
    // WM_QUIT is posted here like any other message, without postQuitMessage, which can only reach
    // the calling thread. The 3 arrives in wParam in the place of an exit code.
    ASSERT_TRUE(platform::postThreadMessage(thread.id, msg::kQuit, 3, 0));
    ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_EQ(context.got.load(), 0) << "a loop on getMessage() > 0 ends";
    EXPECT_EQ(context.wParam.load(), 3u);
}

TEST(WindowContract, ThreadWithoutAQueueRefusesThreadMessages) {
    auto release = platform::createSemaphore(0, 1);
    platform::Handle handle = release.get();
    // This thread makes no window or message call, so it never gets a queue.
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            platform::waitForSingleObject(*static_cast<platform::Handle*>(p), 5000);
            return 0;
        },
        &handle, 0);
    // The thread is held on the semaphore meanwhile, so the refusal here comes from the missing
    // queue and not from a thread that has ended; that second case is checked after the wait
    // below.
    EXPECT_FALSE(platform::postThreadMessage(thread.id, kFirst, 0, 0));
    platform::releaseSemaphore(release.get());
    EXPECT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_FALSE(platform::postThreadMessage(thread.id, kFirst, 0, 0)) << "an ended thread";
}

TEST(WindowContract, MessagesQueuedForADestroyedWindowAreDropped) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_TRUE(platform::postMessage(window, kFirst, 0, 0));
    ASSERT_TRUE(platform::destroyWindow(window));
    // Posting to None puts the message in the calling thread's own queue, where it would stand
    // behind kFirst if destroying the window had left that one there.
    ASSERT_TRUE(platform::postMessage(WindowHandle::None, kSecond, 0, 0));
    Message m;
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.message, kSecond) << "the thread message posted after it comes first";
    EXPECT_FALSE(platform::peekMessage(m));
    EXPECT_FALSE(platform::postMessage(window, kFirst, 0, 0));
}

// Counts the WM_TIMER messages of one timer while the thread retrieves
// messages for the given time.
int countTimerMessages(WindowHandle window, std::uintptr_t timerId,
                       std::chrono::milliseconds duration) {
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        Message m;
        while (platform::peekMessage(m)) {
            // The timer id arrives in wParam. Window and id are both compared, so other timers are
            // dispatched but not counted.
            if (m.message == msg::kTimer && m.window == window && m.wParam == timerId) {
                ++count;
            }
            platform::dispatchMessage(m);
        }
        // A short pause keeps the loop from spinning, and at 2 ms it is well below the shortest
        // period counted with this function, 30 ms.
        platform::sleepMs(2);
    }
    return count;
}

TEST(WindowContract, TimerFiresAtItsPeriodUntilKilled) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_TRUE(platform::setTimer(window, 7, 40));
    // 410 ms hold ten periods of 40 ms with 10 ms to spare for the last one.
    const int fired = countTimerMessages(window, 7, 410ms);
    // Ten periods; Windows rounds periods up to its timer tick.
    EXPECT_GE(fired, 6);
    // The lower bound leaves room for rounding and a busy machine: a period stretched to 47 ms
    // still gives 8. The upper bound allows one more than the ten that fit and would catch a timer
    // running too fast.
    EXPECT_LE(fired, 11);
    EXPECT_EQ(log.numbersBetween(msg::kTimer, msg::kTimer).size(), static_cast<std::size_t>(fired))
        << "dispatch brings WM_TIMER to the handler";

    ASSERT_TRUE(platform::killTimer(window, 7));
    // 150 ms cover three periods of 40 ms, so a timer that was still running would show up.
    EXPECT_EQ(countTimerMessages(window, 7, 150ms), 0);
    EXPECT_FALSE(platform::killTimer(window, 7)) << "no such timer any more";
    platform::destroyWindow(window);
}

TEST(WindowContract, SettingATimerAgainReplacesItsPeriod) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_TRUE(platform::setTimer(window, 3, 5000));
    // The same window and id mean the same timer, so this changes its period and adds no second
    // one. If the 5000 ms still held, nothing would fire in the 200 ms below; at 30 ms up to six
    // fit, and three are enough.
    ASSERT_TRUE(platform::setTimer(window, 3, 30));
    EXPECT_GE(countTimerMessages(window, 3, 200ms), 3);
    platform::destroyWindow(window);
}

TEST(WindowContract, TimerMessagesDoNotPileUp) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_TRUE(platform::setTimer(window, 1, 10));
    // Fifteen periods of 10 ms pass, but a due timer is only marked and its message made on
    // retrieval, so the peeks below find one and not fifteen.
    platform::sleepMs(150);  // many periods without retrieving
    int timers = 0;
    Message m;
    while (platform::peekMessage(m)) {
        timers += m.message == msg::kTimer ? 1 : 0;
    }
    EXPECT_EQ(timers, 1);
    platform::killTimer(window, 1);
    platform::destroyWindow(window);
}

// An absent class or title means that any value matches, which is not the same as searching for an
// empty one. The name becomes part of the test's name.
struct FindCase {
    const char* name;
    std::optional<std::u16string_view> className;
    std::optional<std::u16string_view> title;
    bool found;
};

class FindWindowCases : public testing::TestWithParam<FindCase> {};

TEST_P(FindWindowCases, MatchesClassAndTitleCaseInsensitively) {
    const FindCase& c = GetParam();
    MessageLog log;
    const WindowHandle window =
        makeWindow(log, u"D73 Contract Find Title", u"D73ContractFindClass");
    ASSERT_NE(window, WindowHandle::None);
    // Rows with found set to false run against the same existing window, so None there means that
    // the window was looked at and did not match, not that there was none.
    const WindowHandle result = platform::findWindow(c.className, c.title);
    EXPECT_EQ(result, c.found ? window : WindowHandle::None);
    platform::destroyWindow(window);
    EXPECT_EQ(platform::findWindow(c.className, c.title), WindowHandle::None)
        << "a destroyed window is not found";
}

// Letter case is ignored, but the whole string has to match: the row with the beginning of the
// title finds nothing. When both are given, both must match, so the right class does not make up
// for a wrong title.
INSTANTIATE_TEST_SUITE_P(
    Lookups, FindWindowCases,
    testing::Values(FindCase{"ByClass", u"D73ContractFindClass", std::nullopt, true},
                    FindCase{"ByClassOtherCase", u"d73contractfindCLASS", std::nullopt, true},
                    FindCase{"ByTitle", std::nullopt, u"D73 Contract Find Title", true},
                    FindCase{"ByTitleOtherCase", std::nullopt, u"d73 contract find title", true},
                    FindCase{"ByBoth", u"D73ContractFindClass", u"D73 Contract Find Title", true},
                    FindCase{"RightClassWrongTitle", u"D73ContractFindClass", u"Other", false},
                    FindCase{"TitlePrefixOnly", std::nullopt, u"D73 Contract Find", false},
                    FindCase{"MissingClass", u"D73ContractNoSuchClass", std::nullopt, false}),
    contract::CaseName());

TEST(WindowContract, RegisteredMessagesAreEqualForEqualNames) {
    const std::uint32_t first = platform::registerWindowMessage(u"D73_CONTRACT_MESSAGE");
    // Registered names get numbers from 0xC000 to 0xFFFF, above the kUser and kApp ranges, so they
    // cannot collide with the fixed message numbers used in these tests.
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(platform::registerWindowMessage(u"D73_CONTRACT_MESSAGE"), first);
    // Names differing only in letter case share one number, so two programs agree on a message
    // even if they spell it differently.
    EXPECT_EQ(platform::registerWindowMessage(u"d73_contract_message"), first);
    EXPECT_NE(platform::registerWindowMessage(u"D73_CONTRACT_OTHER"), first);
}

struct VisibilityCase {
    const char* name;
    std::uint32_t style;
    bool visible;
};

class WindowVisibility : public testing::TestWithParam<VisibilityCase> {};

TEST_P(WindowVisibility, FollowsTheVisibleStyle) {
    MessageLog log;
    const WindowHandle window = makeWindow(log, u"", u"", GetParam().style);
    ASSERT_NE(window, WindowHandle::None);
    EXPECT_EQ(platform::isWindowVisible(window), GetParam().visible);
    platform::destroyWindow(window);
    // Holds for the visible row too: a destroyed window counts as not visible, and the call does
    // not fail on the stale handle.
    EXPECT_FALSE(platform::isWindowVisible(window));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, WindowVisibility,
    testing::Values(VisibilityCase{"Popup", platform::style::kPopup, false},
                    VisibilityCase{"PopupVisible",
                                   platform::style::kPopup | platform::style::kVisible, true}),
    contract::CaseName());

TEST(WindowContract, DefaultProcAnswersZeroAndClosesOnClose) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_NE(window, WindowHandle::None);
    EXPECT_EQ(platform::defaultWindowProc(window, msg::kUser + 77, 1, 2), 0);
    // The log has no handler of its own here, so the message passes through it to the default
    // procedure and must give the same answer as the direct call.
    EXPECT_EQ(platform::sendMessage(window, msg::kUser + 77, 1, 2), 0);

    platform::sendMessage(window, msg::kClose, 0, 0);
    EXPECT_FALSE(platform::isWindow(window)) << "WM_CLOSE through the default proc destroys";
    const auto seen = log.numbersBetween(0, msg::kNcDestroy);
    EXPECT_EQ(seen.back(), msg::kNcDestroy);
}

TEST(WindowContract, DefaultProcLetsTheSessionEnd) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_NE(window, WindowHandle::None);
    // 1 agrees to the end of the session. A procedure that answered 0 to messages it does not know
    // would refuse it.
    EXPECT_EQ(platform::defaultWindowProc(window, msg::kQueryEndSession, 0, 0), 1);
    EXPECT_EQ(platform::defaultWindowProc(window, msg::kEndSession, 1, 0), 0);
    EXPECT_TRUE(platform::isWindow(window)) << "the end of the session alone destroys nothing";
    platform::destroyWindow(window);
}

TEST(WindowContract, AQueueHoldsTenThousandPostedMessages) {
    constexpr int kQuota = 10000;
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_NE(window, WindowHandle::None);
    int posted = 0;
    // Tries one post more than the quota, 10001 in all, so the loop ends with posted at 10000
    // where the last one is refused and at 10001 where it is accepted. The bound also keeps it
    // finite without a quota.
    while (posted <= kQuota && platform::postMessage(window, kFirst, 0, 0)) {
        ++posted;
    }
    if (contract::runningUnderWine()) {
        // Wine 8 sets no quota: the message past it is taken as well.
        EXPECT_EQ(posted, kQuota + 1);
    } else {
        EXPECT_EQ(posted, kQuota) << "then PostMessage fails with ERROR_NOT_ENOUGH_QUOTA";
        EXPECT_FALSE(platform::postMessage(WindowHandle::None, kSecond, 0, 0))
            << "thread messages share the quota";
        Message m;
        // Takes one message out, which leaves 9999 queued, so exactly one further post fits.
        ASSERT_TRUE(platform::peekMessage(m));
        EXPECT_TRUE(platform::postMessage(window, kThird, 0, 0)) << "one retrieved makes room";
    }
    // Empties the queue, which the tests share because they run on one thread, and the next post
    // then shows that a queue once full works again.
    drainQueue();
    EXPECT_TRUE(platform::postMessage(window, kFirst, 0, 0));
    drainQueue();
    platform::destroyWindow(window);
}

// What the default window procedure answers for the messages the agent can
// be sent; a handler that passes them on answers the same.
struct DefaultAnswerCase {
    const char* name;
    std::uint32_t message;
    WParam wParam;
    LResult answer;
};

class DefaultProcAnswers : public testing::TestWithParam<DefaultAnswerCase> {};

TEST_P(DefaultProcAnswers, AnswerAsWindowsDoes) {
    const DefaultAnswerCase& c = GetParam();
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    ASSERT_NE(window, WindowHandle::None);
    EXPECT_EQ(platform::defaultWindowProc(window, c.message, c.wParam, 0), c.answer);
    // The same message now goes by way of the window's handler, which must not change what the
    // default procedure answers.
    EXPECT_EQ(platform::sendMessage(window, c.message, c.wParam, 0), c.answer);
    EXPECT_TRUE(platform::isWindow(window)) << "none of these destroys the window";
    platform::destroyWindow(window);
}

// Only the query about the end of the session is answered with 1; the others get 0, including the
// notice of that end with wParam 1 or 0.
INSTANTIATE_TEST_SUITE_P(
    AgentMessages, DefaultProcAnswers,
    testing::Values(DefaultAnswerCase{"QueryEndSession", msg::kQueryEndSession, 0, 1},
                    DefaultAnswerCase{"EndSession", msg::kEndSession, 1, 0},
                    DefaultAnswerCase{"EndSessionCancelled", msg::kEndSession, 0, 0},
                    DefaultAnswerCase{"Timer", msg::kTimer, 1, 0},
                    DefaultAnswerCase{"SessionChange", msg::kWtsSessionChange, 7, 0},
                    DefaultAnswerCase{"DeviceNodesChanged", msg::kDeviceChange, 7, 0},
                    DefaultAnswerCase{"User", msg::kUser + 9, 1, 0},
                    DefaultAnswerCase{"App", msg::kApp + 9, 1, 0}),
    contract::CaseName());

TEST(WindowContract, SendingToAMissingWindowAnswersZero) {
    MessageLog log;
    const WindowHandle window = makeWindow(log);
    platform::destroyWindow(window);
    EXPECT_EQ(platform::sendMessage(window, kSent, 0, 0), 0);
    EXPECT_FALSE(platform::postMessage(window, kFirst, 0, 0));
    EXPECT_FALSE(platform::setTimer(window, 1, 100));
    // Clears whatever is still waiting on this thread, so that a later test does not start with it
    // in its queue.
    drainQueue();
}

}  // namespace
