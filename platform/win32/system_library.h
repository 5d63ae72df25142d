// Windows' own DLLs that the agent needs only now and then, loaded when they
// are needed rather than at start.
#pragma once

#include <string_view>

#include "unique.h"

namespace platform::win32 {

// From the system directory only: a copy planted beside the executable or in
// the current directory must never be picked up. Empty when it cannot load.
Module loadSystemLibrary(std::wstring_view fileName);

// GetProcAddress gives a generic function pointer; void (*)() is the type
// that may be cast to any other without the compiler objecting.
template <class Fn>
Fn procAs(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace platform::win32
