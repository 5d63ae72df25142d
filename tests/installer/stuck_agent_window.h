// A window titled as the agent's that ignores WM_CLOSE: an agent that does
// not end when asked. Its thread answers messages until destruction.
#pragma once

#include <atomic>
#include <thread>

#include "unique.h"

namespace installation {

class StuckAgentWindow {
  public:
    StuckAgentWindow();
    ~StuckAgentWindow();
    StuckAgentWindow(const StuckAgentWindow&) = delete;
    StuckAgentWindow& operator=(const StuckAgentWindow&) = delete;

    // Null when the window could not be made.
    HWND window() const noexcept { return window_.load(); }

  private:
    void Run();

    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> ready_{false};
    std::atomic<DWORD> threadId_{0};
    std::thread thread_;
};

}  // namespace installation
