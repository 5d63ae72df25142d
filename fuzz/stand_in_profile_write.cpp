#include "fuzz/stand_in_profile_write.h"

#include <memory>

#include "device/profile_writer.h"
#include "device/usb_driver.h"
#include "fuzz/invariants.h"
#include "platform/sim/sim_control.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace fuzz {

void WriteProfileToStandIn(const engine::ConfigBlock& config, std::uint64_t profile) {
    const auto standIn = std::make_shared<driver_standin::SimStandInDevice>();
    standIn->setPlugged(true);
    platform::sim::registerDevice(device::kDevicePath, standIn);
    {
        // The block ends the driver before its device path is unregistered.
        device::CUSBDriver driver;
        Check(driver.Open(device::kDevicePath) == 1, "the stand-in device does not open");
        const std::int32_t plugged = 1;
        device::WriteProfileToDevice(driver, config, profile, plugged);
        CheckDeviceRequests(*standIn);
        driver.Close();
    }
    platform::sim::unregisterDevice(device::kDevicePath);
}

}  // namespace fuzz
