// The platform's device I/O served by the stand-in driver: linked into a
// test build of the agent in place of the real CreateFileW/DeviceIoControl.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/device.h"
#include "platform/threads.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/driver_standin/process_stand_in.h"

namespace driver_standin {

namespace {

Release ReleaseProcessSemaphore(std::uint32_t value) {
    // A full semaphore and a closed one fail alike; either way the release
    // is owed until a fetch or a new semaphore comes.
    const auto semaphore = static_cast<platform::Handle>(static_cast<std::uintptr_t>(value));
    return platform::releaseSemaphore(semaphore) ? Release::Done : Release::Full;
}

bool SamePath(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The handles the agent holds on the stand-in, by value. Each serves one
// request at a time, as a handle opened without overlapped I/O does: a
// request from another thread waits until the one in progress completes.
struct OpenDevices {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<std::mutex>> handles;
};

OpenDevices& Devices() {
    static OpenDevices devices;
    return devices;
}

}  // namespace

ProcessStandInDriver& ProcessStandIn() {
    static ProcessStandInDriver driver(&ReleaseProcessSemaphore);
    return driver;
}

}  // namespace driver_standin

namespace platform {

UniqueHandle openDevice(std::u16string_view path) {
    if (!driver_standin::SamePath(path, driver_standin::kStandInDevicePath)) {
        return {};
    }
    driver_standin::EnsureControlWindow();
    if (!driver_standin::ProcessStandIn().openable()) {
        return {};
    }
    // A real kernel object, so that the agent's CloseHandle has something to
    // close.
    UniqueHandle handle = createSemaphore(0, 1);
    if (handle) {
        auto& devices = driver_standin::Devices();
        const std::lock_guard lock(devices.mutex);
        devices.handles.emplace(static_cast<std::uintptr_t>(handle.get()),
                                std::make_shared<std::mutex>());
    }
    return handle;
}

bool deviceIoControl(Handle device, std::uint32_t code, std::span<const std::byte> in,
                     std::span<std::byte> out, std::uint32_t* bytesReturned) {
    std::shared_ptr<std::mutex> requests;
    {
        auto& devices = driver_standin::Devices();
        const std::lock_guard lock(devices.mutex);
        const auto found = devices.handles.find(static_cast<std::uintptr_t>(device));
        if (found == devices.handles.end()) {
            return false;
        }
        requests = found->second;
        if (code == driver_standin::kDetach) {
            // The agent closes the handle next; its value may come back as
            // another object.
            devices.handles.erase(found);
        }
    }
    const std::lock_guard serving(*requests);
    // The driver may answer into the buffer it reads from.
    const std::vector<std::byte> input(in.begin(), in.end());
    std::uint32_t written = 0;
    const bool ok = driver_standin::ProcessStandIn().serve(code, input, out, written);
    if (bytesReturned != nullptr) {
        *bytesReturned = std::min<std::uint32_t>(written, static_cast<std::uint32_t>(out.size()));
    }
    return ok;
}

// Kernel handles are 32-bit values even in 64-bit processes.
std::uint32_t handleValue(Handle handle) {
    return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(handle) & 0xFFFFFFFFu);
}

}  // namespace platform
