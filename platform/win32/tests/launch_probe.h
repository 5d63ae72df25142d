// The program that launch tests start, beside the test executables: it
// sets a named event the test waits for.
#pragma once

#include <string>

#include "unique.h"

namespace platform::win32 {

inline constexpr wchar_t kLaunchProbeExe[] = L"launch_probe_child.exe";
inline constexpr wchar_t kLaunchProbeEvent[] = L"D73LaunchProbeRan";

// The full path of a file named name beside the running executable.
inline std::u16string BesideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    full.resize(full.find_last_of(L'\\') + 1);
    full += name;
    return fromWide(full.c_str(), full.size());
}

}  // namespace platform::win32
