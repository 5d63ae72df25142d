// The one place that includes <windows.h>, and the conversions between the
// platform's opaque values and the Win32 types they stand for.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/input.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/types.h"

namespace platform::win32 {

// toWide and fromWide read one character type's buffer as the other's, which keeps length and
// contents only while both are two bytes wide; a platform with a 4-byte wchar_t stops compiling
// here.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows strings are UTF-16");

// The opaque value becomes a pointer-sized integer first, then a pointer. Like the other pairs
// below, this neither checks the window nor takes ownership of it.
inline HWND toHwnd(WindowHandle window) noexcept {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}
inline WindowHandle fromHwnd(HWND window) noexcept {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}
inline HANDLE toHandle(Handle handle) noexcept {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}
// Ownership stays with the caller: createThread releases its KernelHandle into this call and wraps
// the result in a UniqueHandle at once.
inline Handle fromHandle(HANDLE handle) noexcept {
    return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}
inline HKEY toHkey(KeyHandle key) noexcept {
    return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key));
}
inline KeyHandle fromHkey(HKEY key) noexcept {
    return static_cast<KeyHandle>(reinterpret_cast<std::uintptr_t>(key));
}
inline HMODULE toHmodule(LibraryHandle library) noexcept {
    return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(library));
}
inline LibraryHandle fromHmodule(HMODULE library) noexcept {
    return static_cast<LibraryHandle>(reinterpret_cast<std::uintptr_t>(library));
}
inline HKL toHkl(KeyboardLayout layout) noexcept {
    return reinterpret_cast<HKL>(static_cast<std::uintptr_t>(layout));
}
inline KeyboardLayout fromHkl(HKL layout) noexcept {
    return static_cast<KeyboardLayout>(reinterpret_cast<std::uintptr_t>(layout));
}

// A NUL-terminated copy: a string_view need not end in NUL, Windows needs it.
inline std::wstring toWide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}
// The length counts UTF-16 units, not bytes, and the text needs no NUL at its end. currentValue
// and currentName rule out null before they call this.
inline std::u16string fromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace platform::win32
