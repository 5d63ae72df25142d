#include "kernel_objects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/device.h"
#include "platform/handle.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

struct HandleTable {
    std::mutex mutex;
    // Windows hands out multiples of four; the first few are left unused so
    // that a zero-initialised value never names an object.
    std::uintptr_t next = 0x40;
    // Closed values, the last closed on top: Windows hands the most recently
    // freed entry of its handle table out first, so a stale value soon names
    // another object.
    std::vector<std::uintptr_t> freed;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
};

// Never destroyed: detached threads may still close handles while the
// process exits.
HandleTable& table() {
    static auto* instance = new HandleTable;
    return *instance;
}

}  // namespace

std::mutex& kernelMutex() {
    static auto* instance = new std::mutex;
    return *instance;
}

std::condition_variable& kernelSignal() {
    static auto* instance = new std::condition_variable;
    return *instance;
}

Handle insertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = table();
    const std::lock_guard lock(t.mutex);
    std::uintptr_t value = t.next;
    if (t.freed.empty()) {
        t.next += 4;
    } else {
        value = t.freed.back();
        t.freed.pop_back();
    }
    t.objects.emplace(value, std::move(object));
    return static_cast<Handle>(value);
}

std::shared_ptr<KernelObject> lookupHandle(Handle handle) {
    HandleTable& t = table();
    const std::lock_guard lock(t.mutex);
    const auto found = t.objects.find(static_cast<std::uintptr_t>(handle));
    return found == t.objects.end() ? nullptr : found->second;
}

std::size_t kernelHandleCount() {
    HandleTable& t = table();
    const std::lock_guard lock(t.mutex);
    return t.objects.size();
}

}  // namespace platform::sim::detail

namespace platform {

void closeHandle(Handle handle) noexcept {
    std::shared_ptr<sim::detail::KernelObject> object;
    {
        auto& t = sim::detail::table();
        const std::lock_guard lock(t.mutex);
        const auto found = t.objects.find(static_cast<std::uintptr_t>(handle));
        if (found == t.objects.end()) {
            return;
        }
        object = std::move(found->second);
        t.objects.erase(found);
        t.freed.push_back(static_cast<std::uintptr_t>(handle));
    }
    object->handleClosed();
}

std::uint32_t handleValue(Handle handle) {
    // Kernel handle values fit in 32 bits on Windows too (that is what lets a
    // 32-bit driver request carry one).
    return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(handle));
}

namespace {

// Counts a thread as blocked on an object for as long as it waits there;
// made and ended with kernelMutex() held.
class BlockedOn {
  public:
    explicit BlockedOn(sim::detail::KernelObject& object) : object_(object) { ++object_.waiting; }
    BlockedOn(const BlockedOn&) = delete;
    BlockedOn& operator=(const BlockedOn&) = delete;
    ~BlockedOn() { --object_.waiting; }

  private:
    sim::detail::KernelObject& object_;
};

// The manual clock's driver waiting: nobody else moves the clock, so it
// passes here, a millisecond for every moment the object stays unsignalled,
// and the timeout is reckoned on it. A thread waited for that sleeps can do
// nothing before the first sleep anywhere ends, so the clock passes to that
// end at once: a thread stopped in a long pause ends in a moment or two.
WaitResult waitMovingClock(sim::detail::KernelObject& target, ThreadId awaitedThread, ThreadId self,
                           std::uint32_t timeoutMs) {
    constexpr std::chrono::nanoseconds kStep = std::chrono::milliseconds(1);
    constexpr std::chrono::microseconds kMoment{50};
    const auto deadline = sim::detail::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(sim::detail::kernelMutex());
    for (;;) {
        if (target.tryAcquire(self)) {
            return WaitResult::Signaled;
        }
        if (timeoutMs != kInfinite && sim::detail::now() >= deadline) {
            return WaitResult::Timeout;
        }
        {
            const BlockedOn blocked(target);
            sim::detail::kernelSignal().wait_for(lock, kMoment);
        }
        std::chrono::nanoseconds step = kStep;
        if (awaitedThread != 0 && sim::detail::waitsForClock(awaitedThread)) {
            if (const auto first = sim::detail::firstClockWaitEnd()) {
                step = std::max(step, *first - sim::detail::now());
            }
            if (timeoutMs != kInfinite) {
                step = std::max(kStep, std::min(step, deadline - sim::detail::now()));
            }
        }
        sim::detail::advanceBy(step);
    }
}

}  // namespace

WaitResult waitForSingleObject(Handle object, std::uint32_t timeoutMs) {
    const auto target = sim::detail::lookupHandle(object);
    if (!target || !target->waitable()) {
        return WaitResult::Failed;
    }
    const ThreadId self = currentThreadId();
    if (sim::detail::drivesManualClock()) {
        return waitMovingClock(*target, sim::detail::threadIdOf(object), self, timeoutMs);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(sim::detail::kernelMutex());
    for (;;) {
        if (target->tryAcquire(self)) {
            return WaitResult::Signaled;
        }
        const BlockedOn blocked(*target);
        if (timeoutMs == kInfinite) {
            sim::detail::kernelSignal().wait(lock);
        } else if (sim::detail::kernelSignal().wait_until(lock, deadline) ==
                   std::cv_status::timeout) {
            return target->tryAcquire(self) ? WaitResult::Signaled : WaitResult::Timeout;
        }
    }
}

}  // namespace platform

namespace platform::sim {

std::size_t threadsWaitingOn(Handle object) {
    const auto target = detail::lookupHandle(object);
    if (!target) {
        return 0;
    }
    const std::lock_guard lock(detail::kernelMutex());
    return target->waiting;
}

Handle handleFromValue(std::uint32_t value) {
    const Handle handle = static_cast<Handle>(static_cast<std::uintptr_t>(value));
    return detail::lookupHandle(handle) ? handle : Handle::Null;
}

}  // namespace platform::sim
