// The close functions behind the platform's owner types.
#include "platform/backend.h"
#include "platform/handle.h"
#include "win32_api.h"

namespace platform {

// Releases a kernel handle, a loaded library or a registry key, each through its own system call.
// The null value is skipped, so an empty owner can be destroyed without a system call.
void closeHandle(Handle handle) noexcept {
    if (handle != Handle::Null) {
        ::CloseHandle(win32::toHandle(handle));
    }
}

void freeLibrary(LibraryHandle library) noexcept {
    if (library != LibraryHandle::None) {
        ::FreeLibrary(win32::toHmodule(library));
    }
}

void closeRegistryKey(KeyHandle key) noexcept {
    if (key != KeyHandle::None) {
        ::RegCloseKey(win32::toHkey(key));
    }
}

}  // namespace platform
