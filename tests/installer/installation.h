// An installation of the agent seen from the user's session: the programs
// folder, the values under HKEY_CURRENT_USER and the running agent.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agent/agent_messages.h"
#include "unique.h"

namespace installation {

inline const std::wstring kAgentTitle = platform::win32::toWide(agent::kAgentWindowTitle);
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\D73Hid";
inline constexpr wchar_t kRunValue[] = L"D73Hid";

// <local application data>\Programs\D73Hid, where the setup installs by default.
std::wstring DefaultFolder();
// The user's Start-menu folder of the setup's entries.
std::wstring StartMenuFolder();
inline constexpr const wchar_t* kStartMenuEntries[] = {
    L"D73 keyboard agent.lnk", L"D73 tray icon.lnk", L"D73 keyboard settings.lnk",
    L"d73ctl commands.lnk"};
std::wstring Quoted(std::wstring_view path);

// Starts a command line and waits for its process: the exit code, or
// nullopt when it could not start or did not end in time.
std::optional<DWORD> Run(std::wstring commandLine, std::chrono::milliseconds timeout);

bool Exists(const std::wstring& path);
bool KeyExists(const wchar_t* path);
// A REG_SZ value under HKEY_CURRENT_USER; nullopt when missing.
std::optional<std::wstring> ReadString(const wchar_t* path, const wchar_t* name);
// Removes a key with everything below it; true when it is gone.
bool DeleteTree(const wchar_t* path);

// The process behind the agent window, kept open to wait on it.
struct Agent {
    HWND window = nullptr;
    platform::win32::KernelHandle process;
    std::wstring image;  // full path of its executable
};
// Polls for the agent window until it appears or the timeout passes.
std::optional<Agent> WaitForAgent(std::chrono::milliseconds timeout);
// The exit code of an ended process; nullopt while it runs.
std::optional<DWORD> ExitCode(HANDLE process);

// Closes whatever agent runs, and removes whatever an installation left:
// a failed case must not leave an agent or a Run value for the next one.
void RemoveLeftovers();

bool SamePath(std::wstring_view a, std::wstring_view b);

template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace installation
