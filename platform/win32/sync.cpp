// Named mutex, semaphores and waits.
#include "platform/threads.h"
#include "unique.h"

namespace platform {

CreatedMutex createNamedMutex(std::u16string_view name) {
    const std::wstring text = win32::toWide(name);
    CreatedMutex result;
    win32::KernelHandle mutex(::CreateMutexW(nullptr, FALSE, text.c_str()));
    // Read at once: any later call may overwrite the last error.
    result.alreadyExisted = mutex && ::GetLastError() == ERROR_ALREADY_EXISTS;
    result.handle = UniqueHandle(win32::fromHandle(mutex.release()));
    return result;
}

bool releaseMutex(Handle mutex) {
    return ::ReleaseMutex(win32::toHandle(mutex)) != FALSE;
}

UniqueHandle createSemaphore(std::int32_t initialCount, std::int32_t maximumCount) {
    return UniqueHandle(
        win32::fromHandle(::CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr)));
}

bool releaseSemaphore(Handle semaphore, std::int32_t count) {
    // Windows refuses a count below one (ERROR_INVALID_PARAMETER); Wine
    // accepts zero. Answer as Windows does on both.
    if (count < 1) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ::ReleaseSemaphore(win32::toHandle(semaphore), count, nullptr) != FALSE;
}

WaitResult waitForSingleObject(Handle object, std::uint32_t timeoutMs) {
    switch (::WaitForSingleObject(win32::toHandle(object), timeoutMs)) {
        case WAIT_OBJECT_0:
        // An abandoned mutex is owned by the caller now, like a signalled one.
        case WAIT_ABANDONED:
            return WaitResult::Signaled;
        case WAIT_TIMEOUT:
            return WaitResult::Timeout;
        default:
            return WaitResult::Failed;
    }
}

}  // namespace platform
