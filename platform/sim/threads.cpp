// Threads, thread ids, sleeping and the tick count.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kernel_objects.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "sim_state.h"
#include "thread_exit.h"

namespace platform::sim::detail {

constinit std::atomic<ThreadExitWork> threadExitWork{nullptr};
// The tick count a test has fixed; -1 while it follows the clock.
constinit std::atomic<std::int64_t> frozenTicks{-1};
constinit std::atomic<bool> virtualSleeps{false};
// How far the simulated clock runs ahead of the steady clock. It grows by
// skips and shrinks only by what real time passed while the clock was held,
// so the simulated clock never goes back, across resets too.
constinit std::atomic<std::int64_t> aheadNs{0};
// While real time is held (freezeRealTime): the steady clock's reading, in
// nanoseconds since its epoch, at which the simulated clock stands still
// but for its skips; -1 while it follows the steady clock.
constinit std::atomic<std::int64_t> heldAtNs{-1};
// Timers as on systems before Windows 10 1803, and the raises of the timer
// resolution held now.
constinit std::atomic<bool> coarseTimers{false};
constinit std::atomic<int> resolutionRaises{0};
// The thread that alone moves the clock (useManualClock); 0 while off.
constinit std::atomic<ThreadId> clockDriver{0};

// The threads waiting for the manual clock, each until the time it waits
// for, and the signal that the clock moved. A few threads wait at once, each
// many times a second: a list that keeps its storage.
struct ClockWait {
    ThreadId thread = 0;
    sim::Clock::time_point until;
};
struct ClockWaits {
    std::mutex mutex;
    std::condition_variable moved;
    std::vector<ClockWait> waiting;

    std::vector<ClockWait>::iterator find(ThreadId thread) {
        return std::find_if(waiting.begin(), waiting.end(),
                            [&](const ClockWait& wait) { return wait.thread == thread; });
    }
};
ClockWaits& clockWaits() {
    static auto* const waits = new ClockWaits;  // sleepers may outlive statics
    return *waits;
}

// The priorities threads set for themselves; threads may outlive statics.
std::mutex& prioritiesMutex() {
    static auto* const mutex = new std::mutex;
    return *mutex;
}
std::map<ThreadId, ThreadPriority>& priorities() {
    static auto* const byThread = new std::map<ThreadId, ThreadPriority>;
    return *byThread;
}

void resetTicks() {
    frozenTicks.store(-1);
    virtualSleeps.store(false);
    clockDriver.store(0);
    clockWaits().moved.notify_all();
    sim::freezeRealTime(false);
    coarseTimers.store(false);
    resolutionRaises.store(0);
    const std::lock_guard lock(prioritiesMutex());
    priorities().clear();
}

sim::Clock::time_point now() {
    const std::int64_t held = heldAtNs.load();
    const auto base = held < 0
                          ? std::chrono::steady_clock::now()
                          : std::chrono::steady_clock::time_point(std::chrono::nanoseconds(held));
    return base + std::chrono::nanoseconds(aheadNs.load());
}

std::chrono::steady_clock::time_point waitDeadline(sim::Clock::time_point simulated) {
    const auto steadyNow = std::chrono::steady_clock::now();
    auto deadline = steadyNow + (simulated - now());
    if (virtualSleeps.load() || heldAtNs.load() >= 0) {
        // Another thread's sleep may bring the simulated deadline nearer.
        deadline = std::min(deadline, std::chrono::steady_clock::now() + kVirtualWaitSlice);
    }
    return deadline;
}

void advanceBy(std::chrono::nanoseconds by) {
    // The clock stops short of the end of its range (about 146 of the 292
    // years a time point holds): a long fuzz run of virtual sleeps would
    // otherwise carry it to where every deadline reckoned from it overflows.
    constexpr std::int64_t kMaxAheadNs = std::int64_t{1} << 62;
    const std::int64_t addNs = std::clamp<std::int64_t>(by.count(), 0, kMaxAheadNs);
    std::int64_t ahead = aheadNs.load();
    while (!aheadNs.compare_exchange_weak(ahead, ahead + std::min(addNs, kMaxAheadNs - ahead))) {
    }
    if (clockDriver.load() != 0) {
        // A sleeper that saw the old time waits by now; notified with the
        // lock held, it would wake only to block on it again.
        { const std::lock_guard lock(clockWaits().mutex); }
        clockWaits().moved.notify_all();
    }
}

bool manualClockWaits() {
    const ThreadId driver = clockDriver.load();
    return driver != 0 && driver != currentThreadId();
}

void waitForClock(sim::Clock::time_point until) {
    ClockWaits& waits = clockWaits();
    std::unique_lock lock(waits.mutex);
    const ThreadId self = currentThreadId();
    // A thread waits once at a time: no entry of its own is left.
    waits.waiting.push_back(ClockWait{self, until});
    noteIdleWaitBegun();
    // The slice only guards against a notice lost to a reset.
    while (now() < until && clockDriver.load() != 0) {
        waits.moved.wait_for(lock, std::chrono::milliseconds(10));
    }
    waits.waiting.erase(waits.find(self));
}

namespace {
constinit std::atomic<std::uint64_t> idleWaits{0};
}  // namespace

void noteIdleWaitBegun() {
    idleWaits.fetch_add(1);
}

std::uint64_t idleWaitsBegun() {
    return idleWaits.load();
}

bool drivesManualClock() {
    const ThreadId driver = clockDriver.load();
    return driver != 0 && driver == currentThreadId();
}

std::optional<sim::Clock::time_point> clockWaitEnd(ThreadId thread) {
    ClockWaits& waits = clockWaits();
    const std::lock_guard lock(waits.mutex);
    const auto found = waits.find(thread);
    if (found == waits.waiting.end() || found->until <= now()) {
        return std::nullopt;
    }
    return found->until;
}

std::optional<sim::Clock::time_point> firstClockWaitEnd() {
    ClockWaits& waits = clockWaits();
    const std::lock_guard lock(waits.mutex);
    const auto at = now();
    std::optional<sim::Clock::time_point> first;
    for (const ClockWait& wait : waits.waiting) {
        if (wait.until > at && (!first || wait.until < *first)) {
            first = wait.until;
        }
    }
    return first;
}

bool waitsForClock(ThreadId thread) {
    return clockWaitEnd(thread).has_value();
}

void runThreadExitWork() {
    if (const ThreadExitWork work = threadExitWork.load()) {
        work();
    }
}

}  // namespace platform::sim::detail

namespace platform::sim {

void setTickCount(std::optional<std::uint32_t> ticks) {
    detail::frozenTicks.store(ticks ? static_cast<std::int64_t>(*ticks) : -1);
}

void useVirtualSleeps(bool on) {
    detail::virtualSleeps.store(on);
}

bool threadWaitsForClock(ThreadId thread) {
    return detail::waitsForClock(thread);
}

std::optional<Clock::time_point> clockWaitEnd(ThreadId thread) {
    return detail::clockWaitEnd(thread);
}

void useManualClock(bool on) {
    if (on) {
        freezeRealTime(true);
        useVirtualSleeps(true);
        detail::clockDriver.store(currentThreadId());
        return;
    }
    detail::clockDriver.store(0);
    {
        const std::lock_guard lock(detail::clockWaits().mutex);
        detail::clockWaits().moved.notify_all();
    }
    useVirtualSleeps(false);
    freezeRealTime(false);
}

void freezeRealTime(bool on) {
    if (on == (detail::heldAtNs.load() >= 0)) {
        return;
    }
    if (on) {
        detail::heldAtNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
        return;
    }
    // Let go, the clock goes on from where it stood: what it ran behind the
    // steady clock meanwhile is not made up by a jump.
    const std::int64_t held = detail::heldAtNs.exchange(-1);
    const std::int64_t behind = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count() -
                                held;
    detail::aheadNs.fetch_sub(std::max<std::int64_t>(behind, 0));
}

void advanceTime(std::chrono::milliseconds by) {
    detail::advanceBy(by);
}

void useCoarseTimers(bool on) {
    detail::coarseTimers.store(on);
}

int timerResolutionRaises() {
    return detail::resolutionRaises.load();
}

Clock::time_point now() {
    return detail::now();
}

ThreadPriority threadPriority(ThreadId thread) {
    const std::lock_guard lock(detail::prioritiesMutex());
    const auto found = detail::priorities().find(thread);
    return found == detail::priorities().end() ? ThreadPriority::Normal : found->second;
}

}  // namespace platform::sim

namespace platform {

namespace {

std::atomic<ThreadId> g_nextThreadId{1};

ThreadId allocateThreadId() {
    return g_nextThreadId.fetch_add(1);
}

// The id of the calling thread; 0 until it is first asked for. Threads that
// createThread starts get theirs before they run, so that the creator can
// report it.
thread_local ThreadId t_threadId = 0;

class ThreadObject final : public sim::detail::KernelObject {
  public:
    explicit ThreadObject(ThreadId id) : id_(id) {}
    ThreadId id() const { return id_; }
    bool waitable() const override { return true; }
    // A thread stays signalled once it has ended; waiting takes nothing.
    bool tryAcquire(ThreadId) override { return ended_; }
    // Called with kernelMutex() held.
    void markEnded() { ended_ = true; }

  private:
    const ThreadId id_;
    bool ended_ = false;
};

// Kept only for threads that asked, so that threads sleeping in long
// polling loops collect nothing.
thread_local std::optional<sim::SleepLog> t_sleepLog;
thread_local sim::SleepTime t_sleepTime = sim::SleepTime::Real;

// The tick count starts as if the machine had been up for ten minutes: on
// Windows it is never near zero when a program runs, and logic that takes 0
// for "never" must not be fooled here either.
constexpr std::chrono::milliseconds kUptimeAtStart{10 * 60 * 1000};

std::chrono::steady_clock::time_point startTime() {
    static const auto start = std::chrono::steady_clock::now() - kUptimeAtStart;
    return start;
}

}  // namespace

CreatedThread createThread(ThreadProc proc, void* parameter, std::size_t /*initialStackCommit*/) {
    CreatedThread result;
    if (proc == nullptr) {
        return result;
    }
    const ThreadId id = allocateThreadId();
    auto object = std::make_shared<ThreadObject>(id);
    result.handle = UniqueHandle(sim::detail::insertHandle(object));
    result.id = id;
    // Detached like a Windows thread: closing its handle does not end it.
    std::thread([object, id, proc, parameter] {
        t_threadId = id;
        proc(parameter);
        sim::detail::runThreadExitWork();
        {
            // A priority is the thread's own: a process that starts thread
            // after thread must not keep one record for each.
            const std::lock_guard lock(sim::detail::prioritiesMutex());
            sim::detail::priorities().erase(id);
        }
        {
            const std::lock_guard lock(sim::detail::kernelMutex());
            object->markEnded();
        }
        sim::detail::kernelSignal().notify_all();
    }).detach();
    return result;
}

namespace sim::detail {

ThreadId threadIdOf(Handle thread) {
    const auto object = lookupAs<ThreadObject>(thread);
    return object ? object->id() : 0;
}

}  // namespace sim::detail

ThreadId currentThreadId() {
    if (t_threadId == 0) {
        t_threadId = allocateThreadId();
    }
    return t_threadId;
}

bool setCurrentThreadPriority(ThreadPriority priority) {
    const ThreadId thread = currentThreadId();
    const std::lock_guard lock(sim::detail::prioritiesMutex());
    sim::detail::priorities()[thread] = priority;
    return true;
}

ThreadPriority currentThreadPriority() {
    return sim::threadPriority(currentThreadId());
}

namespace {

// How long a timer set now for span takes to fire. A coarse timer fires on
// the first scheduler tick at or after its due time: every 15.625 ms, or
// every millisecond while the resolution is raised.
std::chrono::nanoseconds timerTakes(std::chrono::nanoseconds span) {
    if (!sim::detail::coarseTimers.load()) {
        return span;
    }
    const std::chrono::nanoseconds tick = sim::detail::resolutionRaises.load() > 0
                                              ? std::chrono::nanoseconds(1'000'000)
                                              : std::chrono::nanoseconds(15'625'000);
    const auto now = sim::detail::now().time_since_epoch();
    const auto due = now + span;
    const auto fires = (due + tick - std::chrono::nanoseconds(1)) / tick * tick;
    return fires - now;
}

// The wait of sleepMs and timerWait: virtual or real, logged when asked.
void waitFor(std::chrono::nanoseconds wait, std::chrono::nanoseconds asked) {
    if (t_sleepLog) {
        t_sleepLog->askedMs.push_back(static_cast<std::uint32_t>(
            std::chrono::round<std::chrono::milliseconds>(asked).count()));
        if (t_sleepTime == sim::SleepTime::Skipped) {
            return;
        }
    }
    const auto start = sim::detail::now();
    if (sim::detail::manualClockWaits()) {
        sim::detail::waitForClock(start + wait);
    } else if (sim::detail::virtualSleeps.load()) {
        // No yield: on a busy machine each one can cost a whole time slice.
        sim::detail::advanceBy(wait);
    } else {
        // sleep_until against the steady clock: a wake-up that comes early
        // for any reason sleeps again for the rest.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + wait);
    }
    if (t_sleepLog) {
        t_sleepLog->slept += sim::detail::now() - start;
    }
}

}  // namespace

void sleepMs(std::uint32_t ms) {
    const std::chrono::milliseconds span(ms);
    waitFor(timerTakes(span), span);
}

void timerWait(std::chrono::microseconds span) {
    if (span.count() > 0) {
        waitFor(timerTakes(span), span);
    }
}

void yieldProcessor() {
    // As Sleep(0) does with no thread of the caller's priority ready: returns
    // at once (sched_yield would queue it behind every ready thread). While
    // real time is held, the moment a yield takes is simulated, so that a
    // wait on the clock still reaches its deadline; under the manual clock
    // the yield lasts until the clock moves.
    if (sim::detail::manualClockWaits()) {
        sim::detail::waitForClock(sim::detail::now() + std::chrono::nanoseconds(1));
    } else if (sim::detail::heldAtNs.load() >= 0) {
        sim::detail::advanceBy(std::chrono::microseconds(50));
    }
}

bool highResolutionTimer() {
    return !sim::detail::coarseTimers.load();
}

FineTimerResolution raiseTimerResolution() {
    FineTimerResolution raised;
    sim::detail::resolutionRaises.fetch_add(1);
    raised.held_ = true;
    return raised;
}

void lowerTimerResolution() noexcept {
    // Raises held across a reset end without going below none.
    int held = sim::detail::resolutionRaises.load();
    while (held > 0 && !sim::detail::resolutionRaises.compare_exchange_weak(held, held - 1)) {
    }
}

std::chrono::steady_clock::time_point monotonicNow() {
    return sim::detail::now();
}

std::uint32_t tickCount() {
    if (const std::int64_t frozen = sim::detail::frozenTicks.load(); frozen >= 0) {
        return static_cast<std::uint32_t>(frozen);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(sim::detail::now() - startTime());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(elapsed.count()));
}

}  // namespace platform

namespace platform::sim {

void recordSleeps(SleepTime time) {
    t_sleepLog.emplace();
    t_sleepTime = time;
}

SleepLog sleepLog() {
    return t_sleepLog.value_or(SleepLog{});
}

}  // namespace platform::sim
