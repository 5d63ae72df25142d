// Sleeping with millisecond precision, and the tick count.
//
// Sleep and ordinary waitable timers expire on the scheduler tick (15.6 ms
// unless some process raised the timer resolution), so Sleep(20) lasts about
// 31 ms. Windows 10 1803 and later offer high-resolution waitable timers,
// which expire within about half a millisecond without changing the
// system-wide timer resolution (timeBeginPeriod would, for every process).
// Where that flag is refused, whole ticks are slept on an ordinary timer and
// the last tick is spent yielding until the performance counter says the
// time is up: precise, at the cost of some CPU on old systems only. Either
// way the end is checked against the performance counter, so a sleep never
// ends early.
#include <memory>
#include <optional>

#include "platform/threads.h"
#include "unique.h"

namespace platform {

namespace {

// Missing from the mingw-w64 headers.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// A timer may expire up to one tick late; leave this much for the spin.
constexpr std::uint32_t kCoarseMarginMs = 20;

struct ThreadTimer {
    win32::KernelHandle timer;
    bool highResolution = false;

    ThreadTimer() {
        timer.reset(
            ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS));
        highResolution = static_cast<bool>(timer);
        if (!timer) {
            timer.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
        }
    }

    bool wait(std::uint32_t ms) const {
        if (!timer) {
            return false;
        }
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, 100 ns units
        return ::SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE) != FALSE &&
               ::WaitForSingleObject(timer.get(), INFINITE) == WAIT_OBJECT_0;
    }
};

// The thread's timer, made on its first sleep and closed when the thread
// ends. Fiber-local storage rather than a thread_local object: a thread_local
// destructor in a thread made by CreateThread hung the process at thread exit
// (mingw-w64 runtime under Wine); the FLS callback needs no C++ runtime.
void WINAPI deleteThreadTimer(void* timer) {
    delete static_cast<ThreadTimer*>(timer);
}

// Never freed: threads (the playback worker) may sleep until the process ends.
const DWORD g_timerSlot = ::FlsAlloc(&deleteThreadTimer);

ThreadTimer* threadTimer() {
    if (g_timerSlot == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    if (auto* timer = static_cast<ThreadTimer*>(::FlsGetValue(g_timerSlot))) {
        return timer;
    }
    auto timer = std::make_unique<ThreadTimer>();
    if (::FlsSetValue(g_timerSlot, timer.get()) == FALSE) {
        return nullptr;
    }
    return timer.release();
}

LONGLONG counterNow() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

void sleepMs(std::uint32_t ms) {
    if (ms == 0) {
        ::Sleep(0);
        return;
    }
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    const LONGLONG deadline = counterNow() + frequency.QuadPart * ms / 1000;

    std::optional<ThreadTimer> local;  // only when the thread's own cannot be kept
    const ThreadTimer* timer = threadTimer();
    if (timer == nullptr) {
        timer = &local.emplace();
    }
    const std::uint32_t coarse =
        timer->highResolution ? ms : (ms > kCoarseMarginMs ? ms - kCoarseMarginMs : 0);
    if (coarse > 0 && !timer->wait(coarse)) {
        ::Sleep(coarse);
    }
    // Tops up the coarse wait, and a timer that expired a little early
    // (Wine's high-resolution timers do by up to a few milliseconds).
    while (counterNow() < deadline) {
        ::SwitchToThread();
    }
}

std::uint32_t tickCount() {
    return ::GetTickCount();
}

}  // namespace platform
