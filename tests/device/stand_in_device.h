// The stand-in driver registered under the device path and a driver
// connection opened on it (no event reader), with the helpers that read
// back what the keyboard received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "device/usb_driver.h"
#include "platform/sim/sim_control.h"
#include "tools/driver_standin/keyboard_records.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace device_test {

class StandInDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        platform::sim::registerDevice(device::kDevicePath, standIn);
    }
    void TearDown() override {
        driver.Close();
        platform::sim::unregisterDevice(device::kDevicePath);
    }

    void OpenDevice() {
        ASSERT_EQ(driver.Open(device::kDevicePath), 1);
        standIn->clearRequests();
    }

    // The commands sent with IOCTL_SEND_COMMAND, as the keyboard read them.
    std::vector<driver_standin::DeviceCommand> SentCommands() const {
        std::vector<driver_standin::DeviceCommand> commands;
        for (const auto& request : standIn->commands()) {
            if (auto command = driver_standin::ReadSentCommand(request)) {
                commands.push_back(std::move(*command));
            }
        }
        return commands;
    }

    std::shared_ptr<driver_standin::SimStandInDevice> standIn =
        std::make_shared<driver_standin::SimStandInDevice>();
    device::CUSBDriver driver;
};

}  // namespace device_test
