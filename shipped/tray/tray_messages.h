// The tray window's own messages, for the notification area, a second
// start of the program, and whoever asks what it shows.
#pragma once

#include <cstdint>

namespace tray {

inline constexpr char16_t kWindowTitle[] = u"QuorvelTrayIcon";

// WM_APP + n.
inline constexpr std::uint32_t kTrayCallback = 0x8000 + 1;  // from the notification area
inline constexpr std::uint32_t kTrayHandOver = 0x8000 + 2;  // posted by a second start
// Answered with the kState bits below, the mode number (1..3) in bits 8..11
// and the current profile's index + 1 in bits 16..23.
inline constexpr std::uint32_t kTrayQueryState = 0x8000 + 3;

inline constexpr std::uint32_t kStateIconShown = 1;
inline constexpr std::uint32_t kStateAgentRunning = 2;
inline constexpr std::uint32_t kStateAttached = 4;
inline constexpr std::uint32_t kStateAgentOff = 8;
inline constexpr std::uint32_t kStateWriting = 16;
// The last write into the keyboard ran to its 100 %.
inline constexpr std::uint32_t kStateLastWriteDone = 32;

}  // namespace tray
