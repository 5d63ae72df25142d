/*
 * Starts programs with CreateProcessW and observes them from outside, through process handles,
 * window titles and window text. The polling waits try first, check a steady-clock deadline next
 * and sleep 20 ms last, so even a zero timeout gets one try. Failures come back as nullopt,
 * nullptr, false or an empty path, which leaves the assertion and its message to the calling test.
 * The hung window lives on a thread of its own, steered by two events: one reports that creation
 * was attempted, the other lets the thread end.
 */
#include "program_run.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "agent/agent_messages.h"
#include "beside_this_executable.h"

namespace companion_programs {

std::optional<DWORD> RunningProgram::waitForExit(std::chrono::milliseconds timeout) const {
    // A failed wait gives nullopt just as a timeout does. The exit code is read only after the
    // handle is signalled, since a running process would report STILL_ACTIVE as its code.
    if (::WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

std::optional<RunningProgram> StartProgram(const std::wstring& path) {
    // CreateProcessW may write into its command line, so it gets a mutable string. The quotes keep
    // a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info)) {
        return std::nullopt;
    }
    ::CloseHandle(info.hThread);
    return RunningProgram{platform::win32::KernelHandle(info.hProcess), info.dwProcessId};
}

std::optional<RunningProgram> StartBeside(std::wstring_view name) {
    return StartProgram(platform::win32::besideThisExecutable(name));
}

PrivateFolder::PrivateFolder() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    // The process id keeps suites run side by side apart; the counter keeps
    // apart folders of one process and any left behind by an earlier one.
    static std::atomic<unsigned> made{0};
    // A name already taken costs one attempt: if d73-test-1234-0 exists, the next candidate is
    // d73-test-1234-1. After 100 failures path_ stays empty, which the other methods treat as
    // having no folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate =
            temporary / (L"d73-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                         std::to_wstring(made++));
        // For a directory that already exists this returns false without an error, so a leftover
        // folder is never adopted with its old contents.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = std::move(candidate);
            return;
        }
    }
}

PrivateFolder::~PrivateFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

bool PrivateFolder::copyFromBeside(std::wstring_view source, std::wstring_view name) const {
    if (path_.empty()) {
        return false;
    }
    const std::wstring target = (path_ / name).wstring();
    return ::CopyFileW(platform::win32::besideThisExecutable(source).c_str(), target.c_str(),
                       FALSE) != FALSE;
}

bool PrivateFolder::remove(std::chrono::milliseconds timeout) {
    if (path_.empty()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        // The error is tested again after exists(), which also reports through it: a query that
        // failed must not count as the folder being gone. Clearing path_ then leaves the
        // destructor nothing to do.
        if (!error && !std::filesystem::exists(path_, error) && !error) {
            path_.clear();
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ::Sleep(20);
    }
}

HWND WaitForWindow(const wchar_t* title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const HWND window = ::FindWindowW(nullptr, title)) {
            return window;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
        ::Sleep(20);
    }
}

bool WaitUntilGone(const wchar_t* title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::FindWindowW(nullptr, title) != nullptr) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

std::wstring ChildText(HWND window) {
    const HWND child = ::GetWindow(window, GW_CHILD);
    if (child == nullptr) {
        return {};
    }
    // Holds 511 characters and the terminator; longer text is cut.
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(child, text, 512);
    return std::wstring(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::wstring ArtefactPath(std::wstring_view name) {
    wchar_t dir[MAX_PATH] = {};
    std::filesystem::path folder;
    // The result is 0 for an unset variable and the needed size for a value that does not fit, so
    // both cases fall back to the folder beside the executable.
    if (const DWORD length = ::GetEnvironmentVariableW(L"D73_ARTEFACT_DIR", dir, MAX_PATH);
        length > 0 && length < MAX_PATH) {
        folder = std::wstring(dir, length);
    } else {
        folder = platform::win32::besideThisExecutable(L"artefacts");
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / name).wstring();
}

HungAgentWindow::HungAgentWindow() {
    thread_ = std::thread([this] {
        const std::wstring title = platform::win32::toWide(agent::kAgentWindowTitle);
        // A window's messages are handled by the thread that created it, so it has to be created,
        // and destroyed, on the thread that hangs. The event is set even if creation fails;
        // window() is then null.
        window_ = ::CreateWindowExW(0, L"STATIC", title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr);
        ::SetEvent(created_.get());
        // Hung: no message of this thread is handled until the test ends.
        ::WaitForSingleObject(release_.get(), INFINITE);
        ::DestroyWindow(window_);
    });
    ::WaitForSingleObject(created_.get(), 5000);
}

HungAgentWindow::~HungAgentWindow() {
    ::SetEvent(release_.get());
    // Joined only after release_ is set, as the thread waits for that without a time limit.
    thread_.join();
}

}  // namespace companion_programs
