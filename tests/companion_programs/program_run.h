// Our companion programs run by a test: started from beside the test
// executable, watched from outside as a player's desktop would see them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "unique.h"

namespace companion_programs {

struct RunningProgram {
    platform::win32::KernelHandle process;
    DWORD id = 0;
    // Its exit code, or nullopt when it has not ended within timeout.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout) const;
};

// name started from the test executable's directory, without arguments.
std::optional<RunningProgram> StartBeside(std::wstring_view name);

// Polls for a top-level window of that title.
HWND WaitForWindow(const wchar_t* title, std::chrono::milliseconds timeout);
bool WaitUntilGone(const wchar_t* title, std::chrono::milliseconds timeout);

// The text of the first child window (a control), read as any other
// process would read it.
std::wstring ChildText(HWND window);

// Where a test leaves what a person would look at: D73_ARTEFACT_DIR, or
// "artefacts" beside the test executable.
std::wstring ArtefactPath(std::wstring_view name);

// A window titled as the agent's whose thread has stopped handling
// messages: an agent hung in some long wait.
class HungAgentWindow {
  public:
    HungAgentWindow();
    ~HungAgentWindow();
    HungAgentWindow(const HungAgentWindow&) = delete;
    HungAgentWindow& operator=(const HungAgentWindow&) = delete;

    HWND window() const { return window_; }

  private:
    platform::win32::KernelHandle created_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    platform::win32::KernelHandle release_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HWND window_ = nullptr;
    std::thread thread_;
};

}  // namespace companion_programs
