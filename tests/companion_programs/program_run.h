// Our companion programs run by a test: started from beside the test
// executable, watched from outside as a player's desktop would see them.
#pragma once

#include <chrono>
#include <filesystem>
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

// The program at path started without arguments.
std::optional<RunningProgram> StartProgram(const std::wstring& path);

// name started from the test executable's directory, without arguments.
std::optional<RunningProgram> StartBeside(std::wstring_view name);

// A folder of this test process's own in the temporary directory: programs
// installed there can be given neighbours without replacing anything in the
// build's output, which other suites run at the same time.
class PrivateFolder {
  public:
    PrivateFolder();
    // Removes what remove() did not.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return path_; }

    // Copies the file of that name beside the test executable into this
    // folder, as name.
    bool copyFromBeside(std::wstring_view source, std::wstring_view name) const;

    // Removes the folder and all in it, retrying while a program that ran
    // from it still holds its file; true once it is gone.
    bool remove(std::chrono::milliseconds timeout);

  private:
    std::filesystem::path path_;
};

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
