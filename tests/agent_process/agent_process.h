// A D73Hid.exe started by a test, and the ways to look at it from outside.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "agent/agent_messages.h"
#include "unique.h"

namespace agent_process {

inline const std::wstring kWindowTitle = platform::win32::toWide(agent::kAgentWindowTitle);

// The agent process; ended by force if a test leaves it running, so that a
// failed assertion never leaves an agent behind for the next case.
class AgentProcess {
  public:
    // Starts the agent executable (D73Hid.exe unless named) from the
    // directory of the running test executable. Empty when the process could
    // not be created.
    static std::optional<AgentProcess> start(std::wstring_view executable = L"D73Hid.exe");

    AgentProcess(AgentProcess&&) = default;
    AgentProcess& operator=(AgentProcess&&) = default;
    ~AgentProcess();

    DWORD id() const noexcept { return id_; }
    HANDLE handle() const noexcept { return process_.get(); }
    // Waits for the process to end; its exit code, or nullopt on timeout.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout) const;
    bool running() const;
    // Polls for the agent window until it appears, the process ends or the
    // timeout passes.
    HWND waitForWindow(std::chrono::milliseconds timeout) const;

  private:
    AgentProcess(platform::win32::KernelHandle process, DWORD id)
        : process_(std::move(process)), id_(id) {}

    platform::win32::KernelHandle process_;
    DWORD id_ = 0;
};

// Top-level windows titled as the agent window, in any process.
int countAgentWindows();

}  // namespace agent_process
