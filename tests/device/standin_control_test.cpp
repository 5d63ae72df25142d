// The Windows build of the stand-in driver: the driver connection on real
// semaphores, threads and windows, driven through the stand-in's control
// window as another process would drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/driver_requests.h"
#include "device/ioctl_codes.h"
#include "device/usb_driver.h"
#include "platform/launch.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "tests/device/agent_window_stub.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/driver_standin/process_stand_in.h"

namespace {

using driver_standin::ControlCommand;
using std::chrono::milliseconds;

class ReplyWindow final : public platform::WindowHandler {
  public:
    ReplyWindow() {
        platform::WindowSpec params;
        params.title = u"StandInControlTestReply";
        window = platform::createWindow(params, *this);
    }
    ~ReplyWindow() { platform::destroyWindow(window); }
    platform::LResult handleMessage(platform::WindowHandle w, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        if (message == platform::msg::kCopyData) {
            const platform::CopyData reply = platform::copyDataFromLParam(lParam);
            // The data is valid only while this message is being handled, so it is copied.
            records.assign(reply.data.begin(), reply.data.end());
            return 1;
        }
        return platform::defaultWindowProc(w, message, wParam, lParam);
    }
    platform::WindowHandle window = platform::WindowHandle::None;
    std::vector<std::byte> records;
};

class StandInControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_standin::ProcessStandIn().clearRequests();
        driver.Start(agent.handle());
        ASSERT_EQ(driver.Open(device::kDevicePath), 1);
        control = platform::findWindow(std::nullopt, driver_standin::kControlWindowTitle);
        ASSERT_NE(control, platform::WindowHandle::None);
    }
    void TearDown() override {
        // Ends the event reader before the device it fetches from is closed.
        driver.Stop();
        driver.Close();
    }

    platform::LResult Send(ControlCommand command, std::span<const std::byte> data = {},
                           platform::WindowHandle from = platform::WindowHandle::None) {
        // 1 means the command was accepted. A send that brings no result counts as 0, the same as
        // a refusal.
        return platform::sendCopyData(control, from, static_cast<std::uintptr_t>(command), data,
                                      5000)
            .value_or(0);
    }
    platform::LResult QueueEvent(std::uint32_t code) {
        return Send(ControlCommand::QueueEvent, std::as_bytes(std::span(&code, 1)));
    }

    device_test::AgentWindowStub agent;
    device::CUSBDriver driver;
    platform::WindowHandle control = platform::WindowHandle::None;
};

TEST_F(StandInControlTest, PlugPressReleaseUnplugReachTheAgentWindow) {
    EXPECT_EQ(Send(ControlCommand::Plug), 1);
    EXPECT_EQ(QueueEvent(0xD0), 1);
    EXPECT_EQ(QueueEvent(0xD0 | driver_standin::kReleaseBit), 1);
    EXPECT_EQ(Send(ControlCommand::Unplug), 1);
    ASSERT_TRUE(agent.pumpUntilEvents(4, milliseconds(5000))) << agent.events().size();
    // The release bit is the top one, so 0xD0 becomes 0x800000D0.
    EXPECT_EQ(agent.events(), (std::vector<std::uint32_t>{0xFFFE, 0xD0, 0x800000D0, 0xFFFD}));
}

TEST_F(StandInControlTest, RecordedRequestsCanBeReadBack) {
    device::SendKeyMode(driver, 48);
    ReplyWindow reply;
    ASSERT_EQ(Send(ControlCommand::ReadRequests, {}, reply.window), 1);
    // The records are read without pumping any messages, so the reply has to be there by the time
    // Send returns.
    const auto requests = driver_standin::DecodeRequests(reply.records);
    ASSERT_TRUE(requests);
    std::vector<std::uint32_t> codes;
    for (const auto& request : *requests) {
        codes.push_back(request.code);
    }
    // The first two come from Open in setup, the last from SendKeyMode.
    EXPECT_EQ(codes, (std::vector{device::IOCTL_QUERY_PLUGGED, device::IOCTL_SET_EVENT_SEMAPHORE,
                                  device::IOCTL_SEND_COMMAND}));
    const auto& keyMode = requests->back().in;
    ASSERT_EQ(keyMode.size(), 8204u);
    EXPECT_EQ(keyMode[0], std::byte{2});
    EXPECT_EQ(keyMode[2], std::byte{48});
}

TEST_F(StandInControlTest, MalformedCommandsAreRefused) {
    // One byte, where an event code takes four.
    const std::uint8_t shortCode = 0xD0;
    EXPECT_EQ(Send(ControlCommand::QueueEvent, std::as_bytes(std::span(&shortCode, 1))), 0);
    EXPECT_EQ(Send(static_cast<ControlCommand>(99)), 0);
    EXPECT_EQ(driver_standin::ProcessStandIn().queuedEvents(), 0u);
}

TEST_F(StandInControlTest, BurstBeyondTheSemaphoreMaximumArrivesInOrder) {
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 300; ++i) {
        // Consecutive codes make a lost, repeated or swapped event visible. A full semaphore takes
        // no further release, so the reader cannot rely on one release for each event.
        driver_standin::ProcessStandIn().queueEvent(0x10000 + i);
        expected.push_back(0x10000 + i);
    }
    ASSERT_TRUE(agent.pumpUntilEvents(300, milliseconds(20000))) << agent.events().size();
    EXPECT_EQ(agent.events(), expected);
}

// d73standin_ctl, started as its own process, drives the stand-in here.
TEST_F(StandInControlTest, ControlProgramDrivesTheStandInFromAnotherProcess) {
    std::u16string directory = platform::executablePath();
    // Keeps the path up to and including its last separator. Without one, npos + 1 is 0 and the
    // whole string goes, which leaves a bare file name.
    directory.erase(directory.find_last_of(u"\\/") + 1);
    const std::u16string program = directory + u"d73standin_ctl.exe";
    const char16_t* const commands[] = {u"plug", u"press 0xD2", u"release 0xD2", u"unplug"};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        ASSERT_TRUE(platform::startProcess(program, commands[i], platform::kShowHide));
        // One at a time: separate processes give no order among themselves.
        ASSERT_TRUE(agent.pumpUntilEvents(i + 1, milliseconds(20000)))
            << "nothing arrived after command " << i;
    }
    EXPECT_EQ(agent.events(), (std::vector<std::uint32_t>{0xFFFE, 0xD2, 0x800000D2, 0xFFFD}));
}

}  // namespace
