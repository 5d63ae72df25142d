#include "system_library.h"

#include <string>

namespace platform::win32 {

Module loadSystemLibrary(std::wstring_view fileName) {
    // A full path works on every Windows version; LOAD_LIBRARY_SEARCH_SYSTEM32
    // needs an update on Windows 7.
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    const std::wstring path = std::wstring(system, length) + L"\\" + std::wstring(fileName);
    return Module(::LoadLibraryW(path.c_str()));
}

}  // namespace platform::win32
