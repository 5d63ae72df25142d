// Notices to the configuration program. Callable from any thread: the
// window is looked up afresh for every notice and no state is kept. Each
// notice waits, a bounded time, while the program's thread answers the
// readiness query.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace companions {

// How long the readiness query waits for the program's answer. It stands in
// front of every device event and worker job, so a busy program may cost a
// key press this much at most; a hung one costs nothing (SMTO_ABORTIFHUNG).
inline constexpr std::uint32_t kReadinessTimeoutMs = 50;
// How long a progress notice waits to be handled. One that times out is
// dropped: the write to the keyboard goes on, and the program, if it only
// was slow, still handles it late.
inline constexpr std::uint32_t kProgressTimeoutMs = 200;

// The program's main window, found by its class; None when it does not run.
platform::WindowHandle ConfigProgramWindow();

// Finds the program's window, asks WM_CONFIG_QUERY and posts message only
// when the answer is 8. Dropped silently otherwise, also when the program is
// hung or gives no answer within kReadinessTimeoutMs.
void NotifyConfigProgram(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);

// WM_CONFIG_PROGRESS with the same readiness test, but sent: returns after
// the program has handled it, or after kProgressTimeoutMs.
void SendConfigProgress(std::uint32_t percent, std::uint32_t profileIndex);

// WM_CONFIG_MACRO_STATE: playing of key's macro begins (true) or has ended.
// Only the key's low byte is sent. Fits engine::MacroStateNotifier.
void NotifyMacroState(std::uint8_t key, bool playing);

}  // namespace companions
