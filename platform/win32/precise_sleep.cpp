// Sleeping with millisecond precision, and the tick count.
//
// Sleep and ordinary waitable timers expire on the scheduler tick (15.6 ms
// unless some process raised the timer resolution), so Sleep(20) lasts about
// 31 ms. Windows 10 1803 and later offer high-resolution waitable timers,
// which expire within about half a millisecond without changing the
// system-wide timer resolution (timeBeginPeriod would, for every process).
// Where that flag is refused, whole ticks are slept on an ordinary timer and
// the last tick is spent yielding until the performance counter says the
// time is up: precise, at the cost of some CPU on old systems only.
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

// One timer per thread: the worker and the window thread sleep independently.
ThreadTimer& threadTimer() {
    thread_local ThreadTimer timer;
    return timer;
}

LONGLONG counterNow() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void coarseSleepThenSpin(const ThreadTimer& timer, std::uint32_t ms) {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    const LONGLONG deadline = counterNow() + frequency.QuadPart * ms / 1000;
    if (ms > kCoarseMarginMs && !timer.wait(ms - kCoarseMarginMs)) {
        ::Sleep(ms - kCoarseMarginMs);
    }
    while (counterNow() < deadline) {
        ::SwitchToThread();
    }
}

}  // namespace

void sleepMs(std::uint32_t ms) {
    if (ms == 0) {
        ::Sleep(0);
        return;
    }
    const ThreadTimer& timer = threadTimer();
    if (timer.highResolution && timer.wait(ms)) {
        return;
    }
    coarseSleepThenSpin(timer, ms);
}

std::uint32_t tickCount() {
    return ::GetTickCount();
}

}  // namespace platform
