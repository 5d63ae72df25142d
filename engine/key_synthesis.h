// Synthesised key events: the scan code and flags that keybd_event needs
// for a virtual key, and the keys the agent has pressed and not released.
// Runs on whichever thread calls it (the window thread and the playback
// worker both send keys).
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
// modifier state of the keyboard is not consulted. After EndKeySynthesis a
// key-down is dropped, so that a straggling play cannot press a key that
// nobody would release.
void SendKey(std::uint8_t vk, bool down);

// Sends a key-up for every key that SendKey pressed and did not release
// (a macro may leave keys down between plays on purpose), and drops every
// key-down from then on. For the end of the agent.
void EndKeySynthesis();
// The same key-ups, key-downs still let through: the player's emergency stop.
void ReleaseKeysDown();
// Key-ups for the keys whose last press came from the calling thread: the
// end of a repetition or hold lets go of what its plays left down.
void ReleaseKeysPressedHere();
// Lets key-downs through again; the agent's start calls it.
void BeginKeySynthesis();
// Whether SendKey has pressed vk and not released it since.
bool AgentHoldsKey(std::uint8_t vk);

}  // namespace engine
