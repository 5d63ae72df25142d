// Synthesised key events: the scan code and flags that keybd_event needs
// for a virtual key. No state; runs on whichever thread calls it.
#pragma once

#include <cstdint>

namespace engine {

// Bit of a VirtualKeyToScan result that marks an extended key.
inline constexpr std::uint16_t kScanExtended = 0x100;

// The scan code in the low byte and the extended flag in bit 8; 0 when the
// key has no scan code. A few keys have fixed answers whatever the layout;
// the others come from the calling thread's layout.
std::uint16_t VirtualKeyToScan(std::uint8_t vk);

// One key event: keybd_event(vk, scan, extended flag, key-up flag). The
// modifier state of the keyboard is not consulted.
void SendKey(std::uint8_t vk, bool down);

}  // namespace engine
