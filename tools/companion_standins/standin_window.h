// A companion program's window, played by a test: a window on its own
// thread with its own message loop, as the real program's would be, that
// keeps every message it receives with the time it arrived. Sent messages
// (the readiness query, WM_COPYDATA) therefore cross threads as they do
// between processes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

namespace companion_standins {

struct ReceivedMessage {
    std::uint32_t message = 0;
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
    std::chrono::steady_clock::time_point time;
    // WM_COPYDATA: the record's dwData and bytes, copied during the call.
    std::uintptr_t copyDataTag = 0;
    std::vector<std::byte> copyData;
};

class StandinWindow final : public platform::WindowHandler {
  public:
    // className empty: the default class. Returns once the window exists.
    StandinWindow(std::u16string_view className, std::u16string_view title);
    // Ends the window's thread; the window is destroyed on it.
    ~StandinWindow();
    StandinWindow(const StandinWindow&) = delete;
    StandinWindow& operator=(const StandinWindow&) = delete;

    platform::WindowHandle handle() const { return window_.load(); }

    // The answer to messages of number message (default: the system's).
    void setAnswer(std::uint32_t message, platform::LResult answer);
    // Runs on the window's thread whenever a message of this number arrives,
    // before it is answered: a sender waits for it, a poster does not.
    void setOnArrival(std::uint32_t message, std::function<void()> work);

    std::vector<ReceivedMessage> received() const;
    // Messages with this number, in arrival order.
    std::vector<ReceivedMessage> received(std::uint32_t message) const;
    // Blocks until count messages of this number arrived or timeout passed.
    bool waitFor(std::uint32_t message, std::size_t count, std::chrono::milliseconds timeout) const;
    void clear();

    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override;

  private:
    void run(std::u16string className, std::u16string title);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<ReceivedMessage> received_;
    std::vector<std::pair<std::uint32_t, platform::LResult>> answers_;
    std::vector<std::pair<std::uint32_t, std::function<void()>>> arrivalWork_;
    std::atomic<platform::WindowHandle> window_{platform::WindowHandle::None};
    std::atomic<platform::ThreadId> threadId_{0};
    std::thread thread_;
};

}  // namespace companion_standins
