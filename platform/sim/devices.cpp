// Devices served in-process by sim::Device objects.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "kernel_objects.h"
#include "platform/device.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

struct DeviceTable {
    std::mutex mutex;
    std::map<std::u16string, std::shared_ptr<Device>> devices;  // by case-folded path
};

DeviceTable& deviceTable() {
    static auto* instance = new DeviceTable;
    return *instance;
}

// One open handle of a device: the device hears of the handle's close. A
// handle opened without overlapped I/O serves one request at a time: a
// request from another thread waits until the one in progress completes.
class DeviceHandle final : public KernelObject {
  public:
    explicit DeviceHandle(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    const std::shared_ptr<Device>& device() const { return device_; }
    std::mutex& requestLock() { return requestLock_; }
    void handleClosed() override { device_->closed(); }

  private:
    std::shared_ptr<Device> device_;
    std::mutex requestLock_;
};

// The requests in progress, by the thread waiting on each.
struct PendingIo {
    std::shared_ptr<Device> device;
    bool cancelled = false;
};
struct PendingTable {
    std::mutex mutex;
    std::map<ThreadId, PendingIo> byThread;
};

PendingTable& pendingTable() {
    static auto* instance = new PendingTable;
    return *instance;
}

// Registers the calling thread's request for its length.
class PendingRequest {
  public:
    explicit PendingRequest(std::shared_ptr<Device> device) : thread_(currentThreadId()) {
        PendingTable& t = pendingTable();
        const std::lock_guard lock(t.mutex);
        t.byThread.insert_or_assign(thread_, PendingIo{std::move(device)});
    }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;
    ~PendingRequest() {
        PendingTable& t = pendingTable();
        const std::lock_guard lock(t.mutex);
        t.byThread.erase(thread_);
    }
    bool cancelled() const {
        PendingTable& t = pendingTable();
        const std::lock_guard lock(t.mutex);
        const auto found = t.byThread.find(thread_);
        return found != t.byThread.end() && found->second.cancelled;
    }

  private:
    const ThreadId thread_;
};

}  // namespace

void resetDevices() {
    DeviceTable& t = deviceTable();
    const std::lock_guard lock(t.mutex);
    t.devices.clear();
}

}  // namespace platform::sim::detail

namespace platform {

UniqueHandle openDevice(std::u16string_view path) {
    std::shared_ptr<sim::Device> device;
    {
        auto& t = sim::detail::deviceTable();
        const std::lock_guard lock(t.mutex);
        const auto found = t.devices.find(sim::detail::foldCase(path));
        if (found == t.devices.end()) {
            return {};  // ERROR_FILE_NOT_FOUND
        }
        device = found->second;
    }
    // Outside the lock: a device may register or open others while opening.
    if (!device->open()) {
        return {};
    }
    return UniqueHandle(
        sim::detail::insertHandle(std::make_shared<sim::detail::DeviceHandle>(device)));
}

bool deviceIoControl(Handle device, std::uint32_t code, std::span<const std::byte> in,
                     std::span<std::byte> out, std::uint32_t* bytesReturned) {
    const auto handle = sim::detail::lookupAs<sim::detail::DeviceHandle>(device);
    if (!handle) {
        return false;  // ERROR_INVALID_HANDLE
    }
    // The caller's in and out may overlap; the device reads a copy so that
    // what it writes cannot change what it still has to read.
    const std::vector<std::byte> input(in.begin(), in.end());
    std::uint32_t written = 0;
    const std::lock_guard serve(handle->requestLock());
    const sim::detail::PendingRequest pending(handle->device());
    bool ok = handle->device()->ioControl(code, input, out, written);
    if (pending.cancelled()) {
        ok = false;  // ERROR_OPERATION_ABORTED
        written = 0;
    }
    // The I/O manager never reports more than the output buffer holds.
    written = std::min<std::uint32_t>(written, static_cast<std::uint32_t>(out.size()));
    if (bytesReturned != nullptr) {
        *bytesReturned = written;
    }
    return ok;
}

bool cancelSynchronousIo(Handle thread) {
    const ThreadId id = sim::detail::threadIdOf(thread);
    std::shared_ptr<sim::Device> device;
    {
        auto& t = sim::detail::pendingTable();
        const std::lock_guard lock(t.mutex);
        const auto found = t.byThread.find(id);
        if (id == 0 || found == t.byThread.end()) {
            return false;  // ERROR_NOT_FOUND
        }
        found->second.cancelled = true;
        device = found->second.device;
    }
    device->cancelIo();
    return true;
}

}  // namespace platform

namespace platform::sim {

bool ioCancelled() {
    auto& t = detail::pendingTable();
    const std::lock_guard lock(t.mutex);
    const auto found = t.byThread.find(currentThreadId());
    return found != t.byThread.end() && found->second.cancelled;
}

void registerDevice(std::u16string path, std::shared_ptr<Device> device) {
    auto& t = detail::deviceTable();
    const std::lock_guard lock(t.mutex);
    t.devices.insert_or_assign(detail::foldCase(path), std::move(device));
}

void unregisterDevice(std::u16string_view path) {
    auto& t = detail::deviceTable();
    const std::lock_guard lock(t.mutex);
    t.devices.erase(detail::foldCase(path));
}

}  // namespace platform::sim
