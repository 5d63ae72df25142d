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

// One open handle of a device: the device hears of the handle's close.
class DeviceHandle final : public KernelObject {
  public:
    explicit DeviceHandle(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    Device& device() const { return *device_; }
    void handleClosed() override { device_->closed(); }

  private:
    std::shared_ptr<Device> device_;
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
    const bool ok = handle->device().ioControl(code, input, out, written);
    // The I/O manager never reports more than the output buffer holds.
    written = std::min<std::uint32_t>(written, static_cast<std::uint32_t>(out.size()));
    if (bytesReturned != nullptr) {
        *bytesReturned = written;
    }
    return ok;
}

}  // namespace platform

namespace platform::sim {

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
