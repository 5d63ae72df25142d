// Where the Windows tests and benchmarks find the programs and libraries
// built beside them.
#pragma once

#include <string>
#include <string_view>

#include "win32_api.h"

namespace platform::win32 {

// The full path of a file named name in the directory of the running executable.
inline std::wstring besideThisExecutable(std::wstring_view name) {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    path.resize(path.find_last_of(L"\\/") + 1);
    return path.append(name);
}

}  // namespace platform::win32
