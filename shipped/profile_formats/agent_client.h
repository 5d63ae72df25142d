// The running agent as the configuration program drives it: found by its
// window title, sent its control messages with a bounded wait.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace profile_formats {

// How long a control message may take before the agent counts as hung.
inline constexpr std::uint32_t kAnswerTimeoutMs = 5000;
// Writing a profile holds the agent's window thread for the whole transfer.
inline constexpr std::uint32_t kWriteProfileTimeoutMs = 120000;

class AgentClient {
  public:
    // None when no agent window exists.
    static std::optional<AgentClient> Find();

    // The agent's answer; nullopt when it did not answer within timeoutMs
    // (or its window went away meanwhile).
    std::optional<platform::LResult> Send(std::uint32_t message, platform::WParam wParam = 0,
                                          platform::LParam lParam = 0,
                                          std::uint32_t timeoutMs = kAnswerTimeoutMs) const;

  private:
    explicit AgentClient(platform::WindowHandle window) : window_(window) {}
    platform::WindowHandle window_;
};

}  // namespace profile_formats
