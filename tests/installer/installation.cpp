/*
 * Drives and inspects a per-user installation through Win32 calls: it starts command lines, looks
 * up files and registry values, and finds the agent by its window title. WaitForAgent goes from
 * the window to its process id and then to an open handle, through which ExitCode can still read
 * the result after the process has ended. RemoveLeftovers closes running programs before it
 * deletes their files, because Windows does not delete the image of a running process. Lookups
 * report failure through an empty or false result, so callers must check before they use a value.
 */
#include "installation.h"

namespace installation {

namespace {

using platform::win32::KernelHandle;
using platform::win32::RegKey;

// On success the call returns the length without the terminator; for a buffer too small it returns
// the size needed. A value of 30 characters gives 30 and is kept, one of 300 gives 301 and becomes
// an empty string, as does a missing variable.
std::wstring Environment(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), MAX_PATH);
    value.resize(length < MAX_PATH ? length : 0);
    return value;
}

std::wstring ImagePath(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    // Goes in as the capacity of the buffer and comes back as the number of characters written,
    // without the terminator.
    DWORD length = MAX_PATH;
    if (::QueryFullProcessImageNameW(process, 0, path.data(), &length) == FALSE) {
        return {};
    }
    path.resize(length);
    return path;
}

void CloseAnyAgent() {
    const HWND window = ::FindWindowW(nullptr, kAgentTitle.c_str());
    if (window == nullptr) {
        return;
    }
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    // Opened before WM_CLOSE is posted: afterwards the process could be gone and its id could no
    // longer be opened to wait on.
    const KernelHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // The agent gets 10 s to end by itself before it is killed. TerminateProcess returns before
    // the process is gone, hence the second wait, without which its files could still be locked.
    if (process && ::WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        ::WaitForSingleObject(process.get(), 10000);
    }
}

}  // namespace

std::wstring DefaultFolder() {
    return Environment(L"LOCALAPPDATA") + L"\\Programs\\D73Hid";
}

std::wstring StartMenuFolder() {
    return Environment(L"APPDATA") + L"\\Microsoft\\Windows\\Start Menu\\Programs\\D73 keyboard";
}

std::wstring Quoted(std::wstring_view path) {
    return L"\"" + std::wstring(path) + L"\"";
}

// Takes the command line by value because CreateProcessW may write into the buffer. Only the
// started process is waited for, not others it starts in turn.
std::optional<DWORD> Run(std::wstring commandLine, std::chrono::milliseconds timeout) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &created) == FALSE) {
        return std::nullopt;
    }
    const KernelHandle thread(created.hThread);
    const KernelHandle process(created.hProcess);
    if (::WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        return std::nullopt;
    }
    return ExitCode(process.get());
}

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    const RegKey owned(key);
    return true;
}

std::optional<std::wstring> ReadString(const wchar_t* path, const wchar_t* name) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The size is in bytes and counts the terminator: "abc" gives 8 bytes, so 4 characters here,
    // and the resize below cuts them back to 3.
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_SZ, nullptr, value.data(),
                       &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(::wcsnlen(value.c_str(), value.size()));
    return value;
}

// Success is judged by looking for the key afterwards, so a key that never existed counts as
// deleted.
bool DeleteTree(const wchar_t* path) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path);
    return !KeyExists(path);
}

std::optional<Agent> WaitForAgent(std::chrono::milliseconds timeout) {
    HWND window = nullptr;
    if (!WaitUntil(
            [&] { return (window = ::FindWindowW(nullptr, kAgentTitle.c_str())) != nullptr; },
            timeout)) {
        return std::nullopt;
    }
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    Agent agent;
    agent.window = window;
    agent.process =
        KernelHandle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    // The process may have ended since its window was found; that counts as no agent.
    if (!agent.process) {
        return std::nullopt;
    }
    agent.image = ImagePath(agent.process.get());
    return agent;
}

std::optional<DWORD> ExitCode(HANDLE process) {
    DWORD code = 0;
    // Asks with a zero wait whether the process has ended, since the exit code of a running one
    // reads as 259, which a process could also return itself.
    if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0 ||
        ::GetExitCodeProcess(process, &code) == FALSE) {
        return std::nullopt;
    }
    return code;
}

void RemoveLeftovers() {
    CloseAnyAgent();
    for (const wchar_t* title : {L"QuorvelTrayIcon", L"QuorvelOSDMain"}) {
        if (const HWND window = ::FindWindowW(nullptr, title)) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
        }
    }
    const std::wstring folder = DefaultFolder();
    // Only known names are deleted, and RemoveDirectoryW takes only an empty folder, so a folder
    // with any other file in it stays. Failures are ignored because an installation may be
    // partial.
    for (const wchar_t* name :
         {L"D73Hid.exe", L"hidGetKey.dll", L"d73ctl.exe", L"OSD.exe", L"QvlIcon.exe",
          L"D73Config.exe", L"String.xml", L"Uninstall.exe"}) {
        ::DeleteFileW((folder + L"\\" + name).c_str());
    }
    ::RemoveDirectoryW(folder.c_str());
    const std::wstring menu = StartMenuFolder();
    for (const wchar_t* name : kStartMenuEntries) {
        ::DeleteFileW((menu + L"\\" + name).c_str());
    }
    ::RemoveDirectoryW(menu.c_str());
    HKEY run = nullptr;
    // Only the agent's value is removed; the Run key itself is shared with other programs.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        const RegKey owned(run);
        ::RegDeleteValueW(run, kRunValue);
    }
    DeleteTree(kUninstallKey);
}

// Compares without regard to case but does not resolve paths: "C:\A" equals "c:\a", while a short
// 8.3 name differs from its long form.
bool SamePath(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace installation
