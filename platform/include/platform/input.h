// Keyboard input synthesis and keyboard layouts (user32).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;  // KEYEVENTF_EXTENDEDKEY
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;        // KEYEVENTF_KEYUP

// The extra-info word of every key event the agent synthesises. The keyboard
// hook sees it and leaves those events out, so that a macro played during a
// recording is not recorded back; input from other programs has other words.
inline constexpr std::uintptr_t kAgentInputTag = 0xD73A6E47;

// keybd_event(vk, scan, flags, kAgentInputTag).
void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags);

// MapVirtualKeyW / MapVirtualKeyExW map types.
inline constexpr std::uint32_t kMapVkToVsc = 0;
inline constexpr std::uint32_t kMapVscToVk = 1;
inline constexpr std::uint32_t kMapVkToChar = 2;
inline constexpr std::uint32_t kMapVscToVkEx = 3;

enum class KeyboardLayout : std::uintptr_t { None = 0 };

// MapVirtualKeyW: under the calling thread's layout.
std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType);
// MapVirtualKeyExW. Scan codes for type 3 may carry the 0xE0 prefix in the
// high byte (0xE01D is the right Ctrl key).
std::uint32_t mapVirtualKeyEx(std::uint32_t code, std::uint32_t mapType, KeyboardLayout layout);
// GetKeyboardLayout of a thread (0: the calling thread).
KeyboardLayout keyboardLayout(ThreadId thread);

}  // namespace platform
