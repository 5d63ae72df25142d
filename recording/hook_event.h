// The message through which the keyboard-hook library reports keys.
#pragma once

#include <cstdint>

#include "platform/messages.h"
#include "platform/types.h"

namespace recording {

// wParam: the virtual-key code; lParam: the low-level hook's flags.
inline constexpr std::uint32_t WM_HOOK_KEY_EVENT = platform::msg::kUser + 10;
// Bit 7 of the flags: a release.
inline constexpr platform::LParam kHookReleaseFlag = 0x80;
// VK_CANCEL: what Windows reports for Ctrl+Break.
inline constexpr platform::WParam kVkCancel = 3;

}  // namespace recording
