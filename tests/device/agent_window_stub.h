// A window on the test thread that stands where the agent window would and
// keeps every WM_DEVICE_KEY_EVENT it receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "device/device_events.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace device_test {

// Creates a window whose handler is this object and collects the key event codes sent to it in
// order of arrival. Posted messages reach handleMessage when the test pumps, so a test has to pump
// before it looks at the events. Messages of other kinds go on to the default window procedure.
class AgentWindowStub final : public platform::WindowHandler {
  public:
    AgentWindowStub() {
        platform::WindowSpec params;
        params.title = u"AgentWindowStub";
        window_ = platform::createWindow(params, *this);
    }
    ~AgentWindowStub() { platform::destroyWindow(window_); }
    // The window refers to this very object as its handler, and a copy would destroy the same
    // window a second time.
    AgentWindowStub(const AgentWindowStub&) = delete;
    AgentWindowStub& operator=(const AgentWindowStub&) = delete;

    platform::WindowHandle handle() const { return window_; }
    const std::vector<std::uint32_t>& events() const { return events_; }

    // Handles what is waiting in the test thread's queue.
    void pump() {
        platform::Message message;
        while (platform::peekMessage(message)) {
            platform::dispatchMessage(message);
        }
    }
    // Pumps until done() holds or the timeout passed; returns done().
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            pump();
            // The queue is pumped before the clock is read, so even a timeout of zero handles what
            // is already waiting. The condition can be evaluated twice in one round and should
            // have no side effects.
            if (done() || std::chrono::steady_clock::now() >= deadline) {
                return done();
            }
            platform::sleepMs(1);
        }
    }
    // Holds for count or more, so a test that needs an exact number must check it afterwards.
    bool pumpUntilEvents(std::size_t count, std::chrono::milliseconds timeout) {
        return pumpUntil([&] { return events_.size() >= count; }, timeout);
    }

    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        if (message == device::WM_DEVICE_KEY_EVENT) {
            EXPECT_EQ(lParam, 0);
            events_.push_back(static_cast<std::uint32_t>(wParam));
            return 0;
        }
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }

  private:
    platform::WindowHandle window_ = platform::WindowHandle::None;
    std::vector<std::uint32_t> events_;
};

}  // namespace device_test
