// Threads.
#include <memory>

#include "platform/threads.h"
#include "unique.h"

namespace platform {

namespace {

struct ThreadStart {
    ThreadProc proc;
    void* parameter;
};

// ThreadProc has no WINAPI calling convention: start through a trampoline
// rather than casting one function type to another.
DWORD WINAPI runThread(LPVOID raw) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    return start->proc(start->parameter);
}

}  // namespace

CreatedThread createThread(ThreadProc proc, void* parameter, std::size_t initialStackCommit) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{proc, parameter});
    DWORD id = 0;
    // Without STACK_SIZE_PARAM_IS_A_RESERVATION the size is the initial
    // commit; the reserve stays the executable's default.
    win32::KernelHandle thread(
        ::CreateThread(nullptr, initialStackCommit, &runThread, start.get(), 0, &id));
    CreatedThread result;
    if (!thread) {
        return result;
    }
    start.release();  // the thread owns it now
    result.handle = UniqueHandle(win32::fromHandle(thread.release()));
    result.id = id;
    return result;
}

ThreadId currentThreadId() {
    return ::GetCurrentThreadId();
}

bool setCurrentThreadPriority(ThreadPriority priority) {
    return ::SetThreadPriority(::GetCurrentThread(), priority == ThreadPriority::Highest
                                                         ? THREAD_PRIORITY_HIGHEST
                                                         : THREAD_PRIORITY_NORMAL) != FALSE;
}

ThreadPriority currentThreadPriority() {
    return ::GetThreadPriority(::GetCurrentThread()) == THREAD_PRIORITY_HIGHEST
               ? ThreadPriority::Highest
               : ThreadPriority::Normal;
}

bool cancelSynchronousIo(Handle thread) {
    return ::CancelSynchronousIo(win32::toHandle(thread)) != FALSE;
}

}  // namespace platform
