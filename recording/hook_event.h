// The message through which the keyboard-hook library reports keys.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "shipped/hidGetKey/hook_library.h"

namespace recording {

// wParam: the virtual-key code; lParam: the low-level hook's flags.
inline constexpr std::uint32_t WM_HOOK_KEY_EVENT = hidgetkey::kHookKeyEventMessage;
// Bit 7 of the flags: a release.
inline constexpr platform::LParam kHookReleaseFlag = hidgetkey::kReleaseFlag;
// VK_CANCEL: what Windows reports for Ctrl+Break.
inline constexpr platform::WParam kVkCancel = 3;

}  // namespace recording
