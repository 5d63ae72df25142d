// The program that launch tests start, beside the test executables: it
// sets a named event the test waits for.
#pragma once

#include <string>

#include "beside_this_executable.h"
#include "unique.h"

namespace platform::win32 {

inline constexpr wchar_t kLaunchProbeExe[] = L"launch_probe_child.exe";
inline constexpr wchar_t kLaunchProbeEvent[] = L"D73LaunchProbeRan";

// besideThisExecutable in the platform's string type.
inline std::u16string BesideThisProgram(const wchar_t* name) {
    const std::wstring path = besideThisExecutable(name);
    return fromWide(path.c_str(), path.size());
}

}  // namespace platform::win32
