// hidGetKey.dll as its callers see it: the agent loads it by its full path,
// looks up the three exports by name and receives key events as posted
// window messages. The one statement of that contract, for the library and
// the agent alike: no <windows.h> here, so the agent's logic can use it.
#pragma once

#include <cstdint>

struct HWND__;  // what HWND points to (STRICT, the default of both SDKs)

namespace hidgetkey {

inline constexpr char16_t kFileName[] = u"hidGetKey.dll";

// Export names, undecorated. The default calling convention (on x64 the only one).
inline constexpr char kInstallHookExport[] = "installhook";
inline constexpr char kSetHookStatusExport[] = "SetHookStatus";
inline constexpr char kRemoveHookExport[] = "removehook";
// Only in the library's test build: drops the hook as Windows does.
inline constexpr char kDropHookTestExport[] = "dropkeyboardhook";

// installhook(window): hooks the keyboard on the library's own thread and
// reports every key event to window from then on. Called again while it
// runs, hooks anew (Windows may have removed the hook silently). 1 when the
// hook is in place, 0 when it could not be installed.
using InstallHookProc = int (*)(HWND__* window);
// SetHookStatus(status): 0 stops reporting, anything else resumes it; the
// hook stays installed. Reporting is on until the first call. Returns the
// previous status, 1 or 0.
using SetHookStatusProc = int (*)(int status);
// removehook(): unhooks and ends the hook thread, waiting for its end.
// 1 when it has ended (or none ran); 0 when it did not end within seconds,
// in which case it still holds the library loaded until it does, so a
// FreeLibrary that follows never unmaps running code.
using RemoveHookProc = int (*)();

// Posted, never sent, to the window for every key event the hook sees
// (WM_USER + 10): wParam = virtual-key code, lParam = the low-level hook's
// flags (bit 7, 0x80, set for a release; bit 4, 0x10, for injected input).
// Events whose extra-info word is platform::kAgentInputTag are not reported:
// they are the agent's own.
inline constexpr std::uint32_t kHookKeyEventMessage = 0x0400 + 10;
inline constexpr std::uintptr_t kReleaseFlag = 0x80;

}  // namespace hidgetkey
