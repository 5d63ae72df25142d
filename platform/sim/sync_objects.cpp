// Named mutexes and semaphores.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel_objects.h"
#include "platform/threads.h"

namespace platform {

namespace {

// Implements mutexes and semaphores as kernel objects. A release changes the state under
// kernelMutex(), drops that lock and then notifies kernelSignal(), so that waiting threads can try
// to acquire again. Each thread also lists the mutexes it took, so that its end abandons those it
// still owns. Names refer to mutexes weakly, so a name alone keeps none alive.
constinit std::atomic<bool> semaphoresFail{false};

class MutexObject final : public sim::detail::KernelObject,
                          public std::enable_shared_from_this<MutexObject> {
  public:
    bool waitable() const override { return true; }
    bool tryAcquire(ThreadId thread) override;
    // Called with kernelMutex() held.
    bool release(ThreadId thread) {
        if (owner_ != thread || recursion_ == 0) {
            return false;  // ERROR_NOT_OWNER
        }
        // After two acquisitions the first release takes the count from 2 to 1 and keeps the
        // owner; the second reaches 0 and frees the mutex.
        if (--recursion_ == 0) {
            owner_ = 0;
        }
        return true;
    }
    // The owner ended without releasing: the mutex is abandoned, and the next
    // waiter owns it (WAIT_ABANDONED, which the interface counts as signalled).
    // Called with kernelMutex() held.
    void abandon(ThreadId thread) {
        // The caller's list can be out of date: the mutex may since have been released and taken
        // by another thread, whose ownership must stay.
        if (owner_ == thread) {
            owner_ = 0;
            recursion_ = 0;
        }
    }

  private:
    // Zero means free, which works because thread ids start at 1. Both fields are zero together or
    // nonzero together.
    ThreadId owner_ = 0;
    unsigned recursion_ = 0;
};

// The mutexes the calling thread has acquired; at the thread's end the ones
// it still owns are abandoned.
struct OwnedMutexes {
    // Weak, so that the list keeps no mutex alive. A release removes nothing here, so a mutex can
    // be listed though no longer owned, or listed twice.
    std::vector<std::weak_ptr<MutexObject>> mutexes;
    ~OwnedMutexes() {
        if (mutexes.empty()) {
            return;
        }
        const ThreadId self = currentThreadId();
        {
            const std::lock_guard lock(sim::detail::kernelMutex());
            for (const auto& weak : mutexes) {
                if (const auto mutex = weak.lock()) {
                    mutex->abandon(self);
                }
            }
        }
        // Sent after the lock is dropped, so that woken waiters do not block on it at once.
        sim::detail::kernelSignal().notify_all();
    }
};
thread_local OwnedMutexes t_ownedMutexes;

bool MutexObject::tryAcquire(ThreadId thread) {
    if (owner_ != 0 && owner_ != thread) {
        return false;
    }
    // Only a first acquisition is listed, not a recursive one. The list belongs to the calling
    // thread, so the id passed in has to be the caller's own.
    if (recursion_ == 0) {
        auto& owned = t_ownedMutexes.mutexes;
        std::erase_if(owned, [](const auto& weak) { return weak.expired(); });
        owned.push_back(weak_from_this());
    }
    owner_ = thread;
    ++recursion_;
    return true;
}

class SemaphoreObject final : public sim::detail::KernelObject {
  public:
    SemaphoreObject(std::int32_t count, std::int32_t maximum) : count_(count), maximum_(maximum) {}
    bool waitable() const override { return true; }
    bool tryAcquire(ThreadId) override {
        if (count_ == 0) {
            return false;
        }
        --count_;
        return true;
    }
    // Called with kernelMutex() held.
    bool release(std::int32_t count) {
        // Subtracting avoids the overflow that count_ + count could have. With a maximum of 5 and
        // a count of 3, releasing 2 gives 5, while releasing 3 is refused because 3 > 2.
        if (count <= 0 || count > maximum_ - count_) {
            return false;  // ERROR_TOO_MANY_POSTS, the count stays as it was
        }
        count_ += count;
        return true;
    }

  private:
    std::int32_t count_;
    std::int32_t maximum_;
};

// Kernel object names live as long as an object of that name is open; the
// object manager compares them case-sensitively.
std::map<std::u16string, std::weak_ptr<MutexObject>, std::less<>>& mutexNames() {
    // Never destroyed, so threads that outlive the statics can still use it. Callers hold
    // kernelMutex().
    static auto* instance = new std::map<std::u16string, std::weak_ptr<MutexObject>, std::less<>>;
    return *instance;
}

}  // namespace

CreatedMutex createNamedMutex(std::u16string_view name) {
    CreatedMutex result;
    std::shared_ptr<MutexObject> object;
    {
        // Lookup and insertion share one hold of the lock, so two threads creating the same name
        // at once get the same mutex.
        const std::lock_guard lock(sim::detail::kernelMutex());
        if (!name.empty()) {
            auto& names = mutexNames();
            const auto found = names.find(name);
            if (found != names.end()) {
                object = found->second.lock();
            }
            // A name whose mutex is gone counts as new. Its expired entry is still in the map,
            // hence insert_or_assign below, as a plain insert would leave it there.
            result.alreadyExisted = object != nullptr;
            if (!object) {
                object = std::make_shared<MutexObject>();
                names.insert_or_assign(std::u16string(name), object);
            }
        } else {
            object = std::make_shared<MutexObject>();
        }
    }
    result.handle = UniqueHandle(sim::detail::insertHandle(std::move(object)));
    return result;
}

bool releaseMutex(Handle mutex) {
    const auto object = sim::detail::lookupAs<MutexObject>(mutex);
    if (!object) {
        return false;
    }
    const ThreadId self = currentThreadId();
    {
        const std::lock_guard lock(sim::detail::kernelMutex());
        if (!object->release(self)) {
            return false;
        }
    }
    sim::detail::kernelSignal().notify_all();
    return true;
}

UniqueHandle createSemaphore(std::int32_t initialCount, std::int32_t maximumCount) {
    if (semaphoresFail.load()) {
        return {};  // ERROR_NO_SYSTEM_RESOURCES
    }
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        return {};  // ERROR_INVALID_PARAMETER
    }
    return UniqueHandle(
        sim::detail::insertHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount)));
}

bool releaseSemaphore(Handle semaphore, std::int32_t count) {
    const auto object = sim::detail::lookupAs<SemaphoreObject>(semaphore);
    if (!object) {
        return false;
    }
    {
        const std::lock_guard lock(sim::detail::kernelMutex());
        if (!object->release(count)) {
            return false;
        }
    }
    // Everyone is woken: one release can admit several waiters, and the signal is shared with
    // mutexes and threads, so a single wake-up could go to a thread waiting for something else.
    sim::detail::kernelSignal().notify_all();
    return true;
}

}  // namespace platform

namespace platform::sim {

void failSemaphoreCreation(bool fails) {
    semaphoresFail.store(fails);
}

}  // namespace platform::sim

namespace platform::sim::detail {

void resetSyncObjects() {
    semaphoresFail.store(false);
}

}  // namespace platform::sim::detail
