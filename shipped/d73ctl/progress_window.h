// A window of the configuration program's class, so that the agent sends
// it the progress of a profile being written into the keyboard. It answers
// the agent's readiness query and keeps the last percentage per profile.
// Lives on the thread that creates it; its messages arrive while that thread
// waits in a send to the agent.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/window.h"

namespace d73ctl {

class ProgressWindow final : public platform::WindowHandler {
  public:
    // onProgress(percent) for every notice about profile.
    ProgressWindow(std::uint32_t profile, std::function<void(std::uint32_t)> onProgress);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool created() const { return window_ != platform::WindowHandle::None; }
    std::uint32_t lastPercent() const { return last_; }

    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override;

  private:
    std::uint32_t profile_;
    std::function<void(std::uint32_t)> onProgress_;
    std::uint32_t last_ = 0;
    platform::WindowHandle window_ = platform::WindowHandle::None;
};

}  // namespace d73ctl
