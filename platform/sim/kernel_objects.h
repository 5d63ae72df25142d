// The simulated object manager: the handle table and the waitable objects
// behind it (mutexes, semaphores, threads, devices).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/threads.h"
#include "platform/types.h"

namespace platform::sim::detail {

// Every waitable state change happens under this one lock and is announced on
// kernelSignal(); a simulation does not need finer locking than that.
std::mutex& kernelMutex();
std::condition_variable& kernelSignal();

class KernelObject {
  public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    virtual bool waitable() const { return false; }
    // Called with kernelMutex() held: takes the object for thread when it is
    // signalled (a semaphore count, a mutex ownership) and returns true.
    virtual bool tryAcquire(ThreadId /*thread*/) { return false; }
    // One handle to the object was closed (called without any lock held).
    virtual void handleClosed() {}

    // Threads blocked in a wait on the object; under kernelMutex().
    std::size_t waiting = 0;
};

// Adds a handle for object. As on Windows, the value of the handle closed
// last is handed out again first: a stale value may name a new object.
Handle insertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(Handle handle);

template <class T>
std::shared_ptr<T> lookupAs(Handle handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

std::size_t kernelHandleCount();

// The id of the thread a thread handle names; 0 for any other handle.
ThreadId threadIdOf(Handle thread);

}  // namespace platform::sim::detail
