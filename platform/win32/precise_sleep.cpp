// Sleeping with millisecond precision, and the tick count.
//
// Sleep and ordinary waitable timers expire on the scheduler tick (15.6 ms
// unless some process raised the timer resolution), so Sleep(20) lasts about
// 31 ms. Windows 10 1803 and later offer high-resolution waitable timers,
// which expire within about half a millisecond without changing the
// system-wide timer resolution (timeBeginPeriod would, for every process).
// One that wakes early (Wine's do, by up to a few milliseconds) is armed
// again for the rest, so that only the last fraction of a millisecond is
// spent yielding: a sleep costs next to no CPU. Where that flag is refused,
// whole ticks are slept on an ordinary timer and the last tick is spent
// yielding until the performance counter says the time is up: precise, at
// the cost of some CPU on old systems only. Either way the end is checked
// against the performance counter, so a sleep never ends early.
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
// Less than this left, a high-resolution timer could wake later than the
// rest lasts: it is yielded through instead.
constexpr LONGLONG kYieldBelow100ns = 2000;  // 0.2 ms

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

    // For a span in 100 ns units.
    bool wait(LONGLONG span100ns) const {
        if (!timer) {
            return false;
        }
        LARGE_INTEGER due{};
        due.QuadPart = -span100ns;  // relative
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
    if (timer->highResolution) {
        for (LONGLONG left = deadline - counterNow(); left > 0; left = deadline - counterNow()) {
            // In 100 ns units, without overflow for any frequency and span.
            const LONGLONG left100ns = left / frequency.QuadPart * 10'000'000 +
                                       left % frequency.QuadPart * 10'000'000 / frequency.QuadPart;
            if (left100ns < kYieldBelow100ns) {
                break;
            }
            if (!timer->wait(left100ns)) {
                ::Sleep(static_cast<DWORD>(left100ns / 10'000));
                break;
            }
        }
    } else {
        const std::uint32_t coarse = ms > kCoarseMarginMs ? ms - kCoarseMarginMs : 0;
        if (coarse > 0 && !timer->wait(static_cast<LONGLONG>(coarse) * 10'000)) {
            ::Sleep(coarse);
        }
    }
    // Tops up the coarse wait, or the last fraction of a millisecond.
    while (counterNow() < deadline) {
        ::SwitchToThread();
    }
}

std::uint32_t tickCount() {
    return ::GetTickCount();
}

std::chrono::steady_clock::time_point monotonicNow() {
    return std::chrono::steady_clock::now();
}

}  // namespace platform
