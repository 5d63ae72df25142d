// Keyboard input synthesis and layouts.
#include "platform/input.h"
#include "win32_api.h"

namespace platform {

// Passes synthesized key events and key-code translation straight to user32. Events sent here
// carry kAgentInputTag as their extra information, by which a keyboard hook can tell them from
// other input.
void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    ::keybd_event(vk, scan, flags, kAgentInputTag);
}

std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType) {
    return ::MapVirtualKeyW(code, mapType);
}

std::uint32_t mapVirtualKeyEx(std::uint32_t code, std::uint32_t mapType, KeyboardLayout layout) {
    return ::MapVirtualKeyExW(code, mapType, win32::toHkl(layout));
}

KeyboardLayout keyboardLayout(ThreadId thread) {
    return win32::fromHkl(::GetKeyboardLayout(thread));
}

}  // namespace platform
