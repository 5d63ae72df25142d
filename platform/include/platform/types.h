// Basic types of the platform seam. The logic never sees an HWND, HANDLE or
// HKEY: it holds these opaque values, which only a backend can interpret.
#pragma once

#include <cstdint>

namespace platform {

// A top-level window. Zero is "no window".
enum class WindowHandle : std::uintptr_t { None = 0 };

// A kernel object (mutex, semaphore, thread, device). Zero is "no object".
enum class Handle : std::uintptr_t { Null = 0 };

using ThreadId = std::uint32_t;
using ProcessId = std::uint32_t;

// Window message parameters, with the widths Windows gives them.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

}  // namespace platform
