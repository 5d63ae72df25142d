// What the agent window starts and stops with the keyboard and with itself:
// the foreground check runs only while the keyboard is attached, and the
// display program is asked to close when the agent ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "agent/agent_messages.h"
#include "device/device_events.h"
#include "platform/desktop.h"
#include "support/agent_window_fixture.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;

constexpr platform::ProcessId kGamePid = 0x4D2;

class AgentWindowLifetime : public agent_window_test::AgentWindowFixture {
  protected:
    // Lets time pass for the simulated clock and handles what fell due.
    void LetTimePass(std::chrono::milliseconds time) {
        platform::sim::advanceTime(time);
        platform::Message message;
        while (platform::peekMessage(message)) {
            platform::dispatchMessage(message);
        }
    }
};

TEST_F(AgentWindowLifetime, TheForegroundCheckRunsOnlyWhileTheKeyboardIsAttached) {
    ASSERT_TRUE(engine::TheAgentState().SetCurrentProfile(0));
    Start();
    // Profile 1 follows game.exe, which is in front.
    settings_registry::Bytes config = settings_registry::ConfigImage(2);
    settings_registry::PutText(config, settings_registry::ProfileAt(1) + 1040, u"game.exe");
    settings_registry::Store(u"config", config);
    platform::sendMessage(Hwnd(), agent::WM_RELOAD_PROFILES, 0, 0);
    engine::AgentState& state = engine::TheAgentState();
    const companion_standins::StandinWindow game{u"", u"game"};
    platform::sim::setWindowProcess(game.handle(), kGamePid);
    ASSERT_TRUE(platform::setForegroundWindow(game.handle()));
    platform::sim::setProcesses(
        {{platform::sim::kCurrentProcessId, u"D73Hid.exe"}, {kGamePid, u"game.exe"}});

    Event(device::kEventDeviceAttached);
    Event(device::kEventDeviceRemoved);
    LetTimePass(5000ms);
    EXPECT_EQ(state.CurrentProfile(), 0u) << "checked while the keyboard was gone";

    Event(device::kEventDeviceAttached);
    LetTimePass(2100ms);
    EXPECT_EQ(state.CurrentProfile(), 1u) << "not checked once the keyboard came";
    ASSERT_TRUE(state.SetCurrentProfile(0));
}

TEST_F(AgentWindowLifetime, TheDisplayProgramIsAskedToCloseAtTheEnd) {
    const auto osd = companion_standins::StartOsd();
    Start();
    EXPECT_TRUE(osd->received(platform::msg::kClose).empty());
    window->DestroyWindow();
    EXPECT_TRUE(osd->waitFor(platform::msg::kClose, 1, 5s));
}

}  // namespace
