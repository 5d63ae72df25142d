// A started driver connection on the test thread, with the stand-in driver
// registered under the device path and a window in the agent's place.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/usb_driver.h"
#include "platform/messages.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"
#include "tests/device/agent_window_stub.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace device_test {

inline std::vector<std::uint32_t> Codes(const std::vector<driver_standin::RecordedRequest>& sent) {
    std::vector<std::uint32_t> codes;
    for (const auto& request : sent) {
        codes.push_back(request.code);
    }
    return codes;
}

class DriverFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        platform::sim::registerDevice(device::kDevicePath, standIn);
        handlesBefore = platform::sim::openHandleCount();
        driver = std::make_unique<device::CUSBDriver>();
        driver->Start(agent.handle());
    }
    void TearDown() override {
        if (driver) {
            driver->Stop();
            driver->Close();
            driver.reset();
        }
        EXPECT_EQ(platform::sim::openHandleCount(), handlesBefore);
        EXPECT_EQ(standIn->openHandles(), 0);
        platform::sim::unregisterDevice(device::kDevicePath);
    }

    // A session notice as the system gives it: posted to the windows
    // registered for it, then handled as the test thread retrieves messages.
    void SessionChange(std::uint32_t state) {
        EXPECT_EQ(platform::sim::postSessionChange(state, 1), 1u) << "the driver is registered";
        agent.pump();
    }
    // WM_DEVICECHANGE as the system broadcasts it (DBT_DEVNODES_CHANGED);
    // the driver window's answer, or -1 when it gave none.
    platform::LResult DeviceChange() {
        for (const auto& answer : platform::sim::broadcastDeviceChange(7, 0)) {
            if (answer.window == driver->GetSafeHwnd()) {
                return answer.answer;
            }
        }
        return -1;
    }

    std::shared_ptr<driver_standin::SimStandInDevice> standIn =
        std::make_shared<driver_standin::SimStandInDevice>();
    AgentWindowStub agent;
    std::unique_ptr<device::CUSBDriver> driver;
    std::size_t handlesBefore = 0;
};

}  // namespace device_test
