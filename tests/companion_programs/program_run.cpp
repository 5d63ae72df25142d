#include "program_run.h"

#include <filesystem>
#include <thread>

#include "agent/agent_messages.h"
#include "beside_this_executable.h"

namespace companion_programs {

std::optional<DWORD> RunningProgram::waitForExit(std::chrono::milliseconds timeout) const {
    if (::WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

std::optional<RunningProgram> StartBeside(std::wstring_view name) {
    const std::wstring path = platform::win32::besideThisExecutable(name);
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
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(child, text, 512);
    return std::wstring(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::wstring ArtefactPath(std::wstring_view name) {
    wchar_t dir[MAX_PATH] = {};
    std::filesystem::path folder;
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
    thread_.join();
}

}  // namespace companion_programs
