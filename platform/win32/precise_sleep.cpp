// Waiting on the thread's timer, the tick count, and the timer resolution.
//
// Sleep and ordinary waitable timers expire on the scheduler tick (15.6 ms
// unless some process raised the timer resolution), so Sleep(20) lasts about
// 31 ms. Windows 10 1803 and later offer high-resolution waitable timers,
// which expire within about half a millisecond without changing the
// system-wide timer resolution (timeBeginPeriod would, for every process).
// Where that flag is refused, an ordinary timer is used and whoever needs
// precision raises the resolution for the time being (raiseTimerResolution).
#include <atomic>
#include <memory>

#include "coarse_timers.h"
#include "platform/backend.h"
#include "platform/threads.h"
#include "system_library.h"
#include "unique.h"

namespace platform {

namespace {

// Missing from the mingw-w64 headers.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Less than this left, a sleep yields through the rest rather than arm a
// timer that could wake later than the rest lasts.
constexpr LONGLONG kYieldBelow100ns = 2000;  // 0.2 ms

std::atomic<bool> g_coarseTimersOnly{false};

struct ThreadTimer {
    win32::KernelHandle timer;
    bool highResolution = false;

    ThreadTimer() {
        if (!g_coarseTimersOnly.load()) {
            timer.reset(
                ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS));
        }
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

// The thread's timer, made on its first wait and closed when the thread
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

// The thread's timer, or one of its own for this wait when it cannot be kept.
template <class Use>
void withThreadTimer(Use use) {
    if (const ThreadTimer* timer = threadTimer()) {
        use(*timer);
        return;
    }
    const ThreadTimer local;
    use(local);
}

LONGLONG counterNow() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG counterFrequency() {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// timeBeginPeriod and timeEndPeriod, from winmm loaded at the first raise:
// a system with high-resolution timers never loads it.
using TimePeriodFn = UINT(WINAPI*)(UINT);
struct TimePeriod {
    win32::Module winmm = win32::loadSystemLibrary(L"winmm.dll");
    TimePeriodFn begin =
        winmm ? win32::procAs<TimePeriodFn>(winmm.get(), "timeBeginPeriod") : nullptr;
    TimePeriodFn end = winmm ? win32::procAs<TimePeriodFn>(winmm.get(), "timeEndPeriod") : nullptr;
};
const TimePeriod& timePeriod() {
    static const TimePeriod period;  // kept to the process's end, as the raises may be
    return period;
}

constexpr UINT kFinePeriodMs = 1;
constexpr UINT kTimerNoError = 0;  // TIMERR_NOERROR

}  // namespace

namespace win32 {

void useCoarseTimersOnly(bool on) {
    g_coarseTimersOnly.store(on);
}

}  // namespace win32

void sleepMs(std::uint32_t ms) {
    if (ms == 0) {
        ::Sleep(0);
        return;
    }
    const LONGLONG frequency = counterFrequency();
    const LONGLONG deadline = counterNow() + frequency * ms / 1000;
    withThreadTimer([&](const ThreadTimer& timer) {
        // A timer that wakes early (Wine's do, by up to a few milliseconds)
        // is armed again for the rest.
        for (LONGLONG left = deadline - counterNow(); left > 0; left = deadline - counterNow()) {
            // In 100 ns units, without overflow for any frequency and span.
            const LONGLONG left100ns =
                left / frequency * 10'000'000 + left % frequency * 10'000'000 / frequency;
            if (left100ns < kYieldBelow100ns) {
                break;
            }
            if (!timer.wait(left100ns)) {
                ::Sleep(static_cast<DWORD>(left100ns / 10'000));
                break;
            }
        }
    });
    while (counterNow() < deadline) {
        ::SwitchToThread();
    }
}

void timerWait(std::chrono::microseconds span) {
    if (span.count() <= 0) {
        return;
    }
    const LONGLONG span100ns = static_cast<LONGLONG>(span.count()) * 10;
    withThreadTimer([&](const ThreadTimer& timer) {
        if (!timer.wait(span100ns)) {
            ::Sleep(static_cast<DWORD>((span100ns + 9'999) / 10'000));
        }
    });
}

void yieldProcessor() {
    ::Sleep(0);
}

bool highResolutionTimer() {
    const ThreadTimer* timer = threadTimer();
    return timer != nullptr ? timer->highResolution : ThreadTimer{}.highResolution;
}

FineTimerResolution raiseTimerResolution() {
    FineTimerResolution raised;
    const TimePeriod& period = timePeriod();
    raised.held_ = period.begin != nullptr && period.end != nullptr &&
                   period.begin(kFinePeriodMs) == kTimerNoError;
    return raised;
}

void lowerTimerResolution() noexcept {
    if (const TimePeriodFn end = timePeriod().end) {
        end(kFinePeriodMs);
    }
}

std::uint32_t tickCount() {
    return ::GetTickCount();
}

std::chrono::steady_clock::time_point monotonicNow() {
    return std::chrono::steady_clock::now();
}

}  // namespace platform
