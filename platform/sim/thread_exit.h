// Work that has to happen when a thread ends, before its handle is signalled
// (Windows destroys the thread's windows and its message queue first).
#pragma once

#include <atomic>

namespace platform::sim::detail {

using ThreadExitWork = void (*)();
// Set by the window system when it is linked in; run by every thread that
// ends, created through createThread or not.
extern std::atomic<ThreadExitWork> threadExitWork;
void runThreadExitWork();

}  // namespace platform::sim::detail
