/*
 * Keeps a window on a thread of its own and logs what its handler receives, so that another thread
 * can inspect the log or wait on it. The constructor blocks until the thread publishes its id; the
 * destructor posts the quit message to that id and joins. mutex_ guards the log, the answers and
 * the arrival work, while arrived_ signals both the start and each new message.
 */
#include "tools/companion_standins/standin_window.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/messages.h"
#include "platform/threads.h"

namespace companion_standins {

StandinWindow::StandinWindow(std::u16string_view className, std::u16string_view title) {
    // run needs this mutex to publish its id, so its notification cannot slip in before the wait
    // below has begun and released the lock.
    std::unique_lock lock(mutex_);
    thread_ =
        std::thread(&StandinWindow::run, this, std::u16string(className), std::u16string(title));
    arrived_.wait(lock, [this] { return threadId_.load() != 0; });
}

StandinWindow::~StandinWindow() {
    platform::postThreadMessage(threadId_.load(), platform::msg::kQuit, 0, 0);
    // The handler uses the members until the loop ends, so they must outlive the thread.
    thread_.join();
}

void StandinWindow::run(std::u16string className, std::u16string title) {
    platform::WindowSpec params;
    params.className = className;
    params.title = title;
    const platform::WindowHandle window = platform::createWindow(params, *this);
    window_.store(window);
    platform::Message message;
    platform::peekMessage(message);  // the thread's queue, before anyone posts to it
    {
        const std::lock_guard lock(mutex_);
        // Stored last: once the constructor sees a nonzero id, window_ has been stored and the
        // queue is ready for the destructor's post.
        threadId_.store(platform::currentThreadId());
    }
    arrived_.notify_all();
    while (platform::getMessage(message) > 0) {
        platform::dispatchMessage(message);
    }
    platform::destroyWindow(window);
}

void StandinWindow::setAnswer(std::uint32_t message, platform::LResult answer) {
    const std::lock_guard lock(mutex_);
    // Appended, not replaced: handleMessage keeps the last match, so a later answer for the same
    // number wins.
    answers_.emplace_back(message, answer);
}

void StandinWindow::setOnArrival(std::uint32_t message, std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    arrivalWork_.emplace_back(message, std::move(work));
}

platform::LResult StandinWindow::handleMessage(platform::WindowHandle window, std::uint32_t message,
                                               platform::WParam wParam, platform::LParam lParam) {
    ReceivedMessage received{message, wParam, lParam, std::chrono::steady_clock::now(), 0, {}};
    if (message == platform::msg::kCopyData) {
        const platform::CopyData data = platform::copyDataFromLParam(lParam);
        received.copyDataTag = data.dwData;
        // The sender's buffer is only good during the call, so the log needs its own bytes.
        received.copyData.assign(data.data.begin(), data.data.end());
    }
    std::optional<platform::LResult> answer;
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard lock(mutex_);
        received_.push_back(std::move(received));
        for (const auto& [number, value] : answers_) {
            if (number == message) {
                answer = value;
            }
        }
        for (const auto& [number, fn] : arrivalWork_) {
            if (number == message) {
                // Copied out so that it runs without the lock; work that calls received() or
                // setAnswer() would otherwise deadlock. The answer is already picked by then, so a
                // change made there counts from the next message.
                work.push_back(fn);
            }
        }
    }
    for (const auto& fn : work) {
        fn();
    }
    // The message was logged before the work ran, so a waitFor that starts meanwhile may return
    // before the work is done.
    arrived_.notify_all();
    if (answer) {
        return *answer;
    }
    return platform::defaultWindowProc(window, message, wParam, lParam);
}

std::vector<ReceivedMessage> StandinWindow::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

std::vector<ReceivedMessage> StandinWindow::received(std::uint32_t message) const {
    const std::lock_guard lock(mutex_);
    std::vector<ReceivedMessage> matching;
    std::copy_if(received_.begin(), received_.end(), std::back_inserter(matching),
                 [message](const ReceivedMessage& m) { return m.message == message; });
    return matching;
}

bool StandinWindow::waitFor(std::uint32_t message, std::size_t count,
                            std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts the whole log since the last clear(), so earlier messages count too: with one logged,
    // a count of 2 waits for one more.
    return arrived_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(
                   received_.begin(), received_.end(),
                   [message](const ReceivedMessage& m) { return m.message == message; })) >= count;
    });
}

void StandinWindow::clear() {
    const std::lock_guard lock(mutex_);
    received_.clear();
}

}  // namespace companion_standins
