// The program that launch tests start, beside the test executables: it
// sets a named event the test waits for.
#pragma once

namespace platform::win32 {

inline constexpr wchar_t kLaunchProbeExe[] = L"launch_probe_child.exe";
inline constexpr wchar_t kLaunchProbeEvent[] = L"D73LaunchProbeRan";

}  // namespace platform::win32
