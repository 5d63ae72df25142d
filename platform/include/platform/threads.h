// Processes, threads and synchronisation (kernel32 and toolhelp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/types.h"

namespace platform {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// --- Named mutex (CreateMutexW, not initially owned) ---
struct CreatedMutex {
    UniqueHandle handle;          // empty when creation failed
    bool alreadyExisted = false;  // GetLastError() == ERROR_ALREADY_EXISTS
};
CreatedMutex createNamedMutex(std::u16string_view name);
bool releaseMutex(Handle mutex);

// --- Semaphore (CreateSemaphoreW, unnamed) ---
UniqueHandle createSemaphore(std::int32_t initialCount, std::int32_t maximumCount);
// False when the count would exceed the maximum (the count is then unchanged).
bool releaseSemaphore(Handle semaphore, std::int32_t count = 1);

enum class WaitResult { Signaled, Timeout, Failed };
WaitResult waitForSingleObject(Handle object, std::uint32_t timeoutMs);

// --- Threads ---
using ThreadProc = std::uint32_t (*)(void* parameter);
struct CreatedThread {
    UniqueHandle handle;  // waitable: signalled when the thread has ended
    ThreadId id = 0;
};
// CreateThread with the given initial stack commit. As on Windows, the commit
// does not limit the stack: the reserve is the executable's default (1 MiB).
CreatedThread createThread(ThreadProc proc, void* parameter, std::size_t initialStackCommit);
ThreadId currentThreadId();
// SetThreadPriority and GetThreadPriority of the calling thread, within the
// process's priority class. Highest is THREAD_PRIORITY_HIGHEST; any other
// level reads as Normal.
enum class ThreadPriority { Normal, Highest };
bool setCurrentThreadPriority(ThreadPriority priority);
ThreadPriority currentThreadPriority();
// CancelSynchronousIo: the synchronous I/O request that thread is waiting
// on (a DeviceIoControl on a handle opened without overlapped I/O) fails
// with ERROR_OPERATION_ABORTED. The handle needs THREAD_TERMINATE access,
// which a handle from createThread has. False when nothing was pending.
bool cancelSynchronousIo(Handle thread);

// Blocks the calling thread for at least ms milliseconds, to within the
// system timer's lateness (Windows: about half a millisecond with the
// high-resolution waitable timer, up to a scheduler tick without it).
void sleepMs(std::uint32_t ms);
// One wait on the calling thread's waitable timer, nothing topped up: it
// ends when the timer fires, late by however late this system's timer is,
// or under Wine now and then early. A caller that wants precision reckons
// on monotonicNow and waits out the rest itself.
void timerWait(std::chrono::microseconds span);
// Sleep(0): the rest of the time slice to a ready thread of at least the
// caller's priority, if there is one; otherwise returns at once. Unlike
// SwitchToThread it never hands a whole slice to a lower-priority thread
// (a game's), so a high-priority thread waiting on the clock keeps to it.
void yieldProcessor();
// Whether the calling thread's timer is high-resolution (Windows 10 1803
// and later). Without it a timer fires on the scheduler tick: every 15.6 ms
// unless the timer resolution is raised.
bool highResolutionTimer();
// timeBeginPeriod(1) for as long as it is held: the scheduler ticks every
// millisecond, so ordinary timers fire within about a millisecond. The
// tick is the whole system's (more wakeups and power for every process),
// so it is held only while precise waits are under way.
class FineTimerResolution {
  public:
    FineTimerResolution() = default;
    FineTimerResolution(FineTimerResolution&& other) noexcept
        : held_(std::exchange(other.held_, false)) {}
    FineTimerResolution& operator=(FineTimerResolution&& other) noexcept;
    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;
    ~FineTimerResolution() { reset(); }

    explicit operator bool() const noexcept { return held_; }
    void reset() noexcept;  // timeEndPeriod(1)

  private:
    friend FineTimerResolution raiseTimerResolution();
    bool held_ = false;
};
// Empty when the system refuses.
FineTimerResolution raiseTimerResolution();
// GetTickCount: milliseconds since start-up, wrapping at 2^32.
std::uint32_t tickCount();
// The monotonic clock that sleepMs's length is measured on (on Windows the
// performance counter, which steady_clock reads): a pause reckoned on it
// sees a sleep's time pass, however the sleep was served.
std::chrono::steady_clock::time_point monotonicNow();

// --- Modules ---
// Full path of the running executable (GetModuleFileNameW with a 260-unit buffer).
std::u16string executablePath();

enum class LibraryHandle : std::uintptr_t { None = 0 };
class UniqueLibrary {
  public:
    UniqueLibrary() = default;
    explicit UniqueLibrary(LibraryHandle library) noexcept : library_(library) {}
    UniqueLibrary(UniqueLibrary&& other) noexcept : library_(other.release()) {}
    UniqueLibrary& operator=(UniqueLibrary&& other) noexcept;
    UniqueLibrary(const UniqueLibrary&) = delete;
    UniqueLibrary& operator=(const UniqueLibrary&) = delete;
    ~UniqueLibrary() { reset(); }

    LibraryHandle get() const noexcept { return library_; }
    explicit operator bool() const noexcept { return library_ != LibraryHandle::None; }
    LibraryHandle release() noexcept;
    void reset() noexcept;  // FreeLibrary

  private:
    LibraryHandle library_ = LibraryHandle::None;
};
UniqueLibrary loadLibrary(std::u16string_view path);  // LoadLibraryW

// LoadLibraryExW search flags.
inline constexpr std::uint32_t kLoadLibrarySearchDllLoadDir = 0x00000100;
inline constexpr std::uint32_t kLoadLibrarySearchSystem32 = 0x00000800;
// LoadLibraryExW(path, nullptr, searchFlags). With
// kLoadLibrarySearchDllLoadDir the path must be fully qualified (a drive and
// a root), else the load fails; the library and its dependencies are then
// looked for only where the flags say, never in the working directory or on
// PATH.
UniqueLibrary loadLibraryEx(std::u16string_view path, std::uint32_t searchFlags);
// GetProcAddress; null when the export is missing. The caller casts to the
// export's real signature.
void* libraryProc(LibraryHandle library, const char* exportName);

// --- Processes ---
struct ProcessEntry {
    ProcessId id = 0;
    std::u16string exeFile;  // file name only, as toolhelp reports it
};
// CreateToolhelp32Snapshot + Process32FirstW/NextW. Empty when the snapshot fails.
std::vector<ProcessEntry> processSnapshot();
// lstrcmpiW(a, b) == 0: the whole names are equal, ignoring case as the
// user's locale folds it.
bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

// GetVersionExW (OSVERSIONINFOW); nullopt when the call fails.
struct OsVersion {
    std::uint32_t platformId = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};
std::optional<OsVersion> osVersion();

}  // namespace platform
