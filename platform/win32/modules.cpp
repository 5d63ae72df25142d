// The executable's path and dynamically loaded libraries.
#include "platform/threads.h"
#include "unique.h"

namespace platform {

// Finds the running executable's path and loads libraries, handing each out in an owner that frees
// it. A failed load gives an empty owner.
std::u16string executablePath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return win32::fromWide(path, length);
}

UniqueLibrary loadLibrary(std::u16string_view path) {
    const std::wstring text = win32::toWide(path);
    return UniqueLibrary(win32::fromHmodule(::LoadLibraryW(text.c_str())));
}

UniqueLibrary loadLibraryEx(std::u16string_view path, std::uint32_t searchFlags) {
    const std::wstring text = win32::toWide(path);
    return UniqueLibrary(win32::fromHmodule(
        ::LoadLibraryExW(text.c_str(), nullptr, static_cast<DWORD>(searchFlags))));
}

// Null when the export is missing. The pointer is valid only while the library stays loaded, and
// the caller must cast it to the right signature.
void* libraryProc(LibraryHandle library, const char* exportName) {
    return reinterpret_cast<void*>(::GetProcAddress(win32::toHmodule(library), exportName));
}

}  // namespace platform
