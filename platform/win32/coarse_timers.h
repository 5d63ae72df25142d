// For test builds: threads' timers made as on systems before Windows 10
// 1803, which refuse the high-resolution flag. Takes effect for the timers
// made after the call (each thread makes its own at its first wait).
#pragma once

namespace platform::win32 {

void useCoarseTimersOnly(bool on);

}  // namespace platform::win32
