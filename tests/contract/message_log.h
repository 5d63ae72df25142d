// A window handler for the contract cases: it logs every message with the
// thread it ran on, answers from a table, and leaves the rest to the system.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/threads.h"
#include "platform/window.h"

namespace contract {

struct LoggedMessage {
    std::uint32_t message = 0;
    platform::WParam wParam = 0;
    platform::ThreadId thread = 0;
};

class MessageLog final : public platform::WindowHandler {
  public:
    using Reaction = std::function<platform::LResult(platform::WindowHandle, std::uint32_t,
                                                     platform::WParam, platform::LParam)>;

    // react sees every message first; answering kPassOn leaves the message
    // to defaultWindowProc.
    explicit MessageLog(Reaction react = {}) : react_(std::move(react)) {}

    static constexpr platform::LResult kPassOn = INTPTR_MIN;

    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        {
            const std::lock_guard lock(mutex_);
            log_.push_back(LoggedMessage{message, wParam, platform::currentThreadId()});
        }
        if (react_) {
            const platform::LResult answer = react_(window, message, wParam, lParam);
            if (answer != kPassOn) {
                return answer;
            }
        }
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }

    std::vector<LoggedMessage> messages() const {
        const std::lock_guard lock(mutex_);
        return log_;
    }

    // Messages in the range [first, last] only, in order.
    std::vector<std::uint32_t> numbersBetween(std::uint32_t first, std::uint32_t last) const {
        std::vector<std::uint32_t> numbers;
        for (const auto& entry : messages()) {
            if (entry.message >= first && entry.message <= last) {
                numbers.push_back(entry.message);
            }
        }
        return numbers;
    }

  private:
    Reaction react_;
    mutable std::mutex mutex_;
    std::vector<LoggedMessage> log_;
};

}  // namespace contract
