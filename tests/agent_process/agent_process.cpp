#include "agent_process.h"

#include <cstdio>
#include <string>

#include "beside_this_executable.h"

namespace agent_process {

namespace {

BOOL CALLBACK countIfAgent(HWND window, LPARAM count) {
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    if (std::wstring(title) == kWindowTitle) {
        ++*reinterpret_cast<int*>(count);
    }
    return TRUE;
}

}  // namespace

std::optional<AgentProcess> AgentProcess::start(std::wstring_view executable) {
    // The agent starts the tray program found beside it, which would outlive
    // the test and hold its output open; a test that wants the tray starts
    // it itself.
    const DWORD hidden = 1;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Quorvel\\GamingDevice", L"DisableTray",
                      REG_DWORD, &hidden, sizeof hidden);
    const std::wstring path = platform::win32::besideThisExecutable(executable);
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    // Wine on a loaded machine has been seen to refuse a start once; the
    // error is reported and the start tried again a few times.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &created) != FALSE) {
            break;
        }
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "cannot start %ls (attempt %d): error %lu\n", path.c_str(), attempt,
                     static_cast<unsigned long>(error));
        if (attempt == 3) {
            ::SetLastError(error);
            return std::nullopt;
        }
        ::Sleep(500);
    }
    const platform::win32::KernelHandle thread(created.hThread);
    return AgentProcess(platform::win32::KernelHandle(created.hProcess), created.dwProcessId);
}

AgentProcess::~AgentProcess() {
    if (process_ && running()) {
        ::TerminateProcess(process_.get(), 99);
        ::WaitForSingleObject(process_.get(), 10000);
    }
}

std::optional<DWORD> AgentProcess::waitForExit(std::chrono::milliseconds timeout) const {
    if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    if (::GetExitCodeProcess(process_.get(), &code) == FALSE) {
        return std::nullopt;
    }
    return code;
}

bool AgentProcess::running() const {
    return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

HWND AgentProcess::waitForWindow(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const HWND window = ::FindWindowW(nullptr, kWindowTitle.c_str())) {
            return window;
        }
        // Doubles as the pause between looks; a process that ended will
        // never create the window.
        if (::WaitForSingleObject(process_.get(), 20) != WAIT_TIMEOUT ||
            std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
    }
}

int countAgentWindows() {
    int count = 0;
    ::EnumWindows(&countIfAgent, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace agent_process
