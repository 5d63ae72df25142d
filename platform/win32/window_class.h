// The window classes of this process and the window procedure that routes a
// window's messages to its WindowHandler.
#pragma once

#include <string>

#include "win32_api.h"

namespace platform::win32 {

inline constexpr wchar_t kDefaultWindowClass[] = L"D73Hid:Window";

// Registers the class on first use (style 0, no cursor, brush or icon).
// False when Windows refuses it.
bool ensureWindowClass(const std::wstring& className);

}  // namespace platform::win32
