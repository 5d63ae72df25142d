#include "tools/driver_standin/sim_stand_in_device.h"

#include "platform/threads.h"

namespace driver_standin {

namespace {

// A value with no handle makes the driver forget the semaphore; a failed release keeps it and
// leaves the release owed.
Release ReleaseSimSemaphore(std::uint32_t value) {
    const platform::Handle semaphore = platform::sim::handleFromValue(value);
    if (semaphore == platform::Handle::Null) {
        return Release::Gone;
    }
    return platform::releaseSemaphore(semaphore) ? Release::Done : Release::Full;
}

}  // namespace

SimStandInDevice::SimStandInDevice() : StandInDriver(&ReleaseSimSemaphore) {}

bool SimStandInDevice::open() {
    if (!openable_.load()) {
        return false;
    }
    ++openHandles_;
    return true;
}

bool SimStandInDevice::ioControl(std::uint32_t code, std::span<const std::byte> in,
                                 std::span<std::byte> out, std::uint32_t& bytesReturned) {
    return handleRequest(code, in, out, bytesReturned);
}

bool SimStandInDevice::readerWaits() const {
    const auto value = semaphoreValue();
    return value && platform::sim::threadsWaitingOn(platform::sim::handleFromValue(*value)) > 0;
}

void SimStandInDevice::closed() {
    --openHandles_;
}

}  // namespace driver_standin
