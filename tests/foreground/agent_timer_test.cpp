// The agent window's timer ids: 1 follows the foreground program, 0x10001
// is the lighting tick, any other id leaves the agent as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "agent/agent_messages.h"
#include "device/device_request.h"
#include "engine/agent_state.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"
#include "support/agent_window_fixture.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

// Sends timer messages straight to the agent window and checks which effect follows: a profile
// switch with one lighting request, or one colour cycle step to the device. SetUp stops the
// window's own timers and arranges the state so that both effects are due at the next tick. Each
// case puts the profile and the countdown back first, so that the id alone decides the outcome.
constexpr platform::ProcessId kGamePid = 0x4D2;
constexpr std::int32_t kCountdown = 1;

class AgentTimer : public agent_window_test::AgentWindowFixture {
  protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        // The process-wide state may hold another test's profile.
        ASSERT_TRUE(engine::TheAgentState().SetCurrentProfile(0));
        Start();
        // Only the ticks a test sends.
        platform::killTimer(Hwnd(), agent::FOREGROUND_TIMER_ID);
        platform::killTimer(Hwnd(), agent::LIGHTING_TIMER_ID);
        // Profile 1 follows game.exe, which is in front; profile 0 runs a
        // colour cycle one tick before its next step.
        engine::AgentState& state = engine::TheAgentState();
        // Two profiles, so that index 1 lies within the count and can be selected.
        state.config.profileCount = 2;
        engine::SetText(state.config.profiles[1].name, u"name1");
        engine::SetText(state.config.profiles[1].slotValueName, u"slots1");
        engine::SetText(state.config.profiles[1].linkedProgram, u"game.exe");
        engine::ModeLightRecord& light = state.config.profiles[0].modeLights[0];
        light.effectOn = 1;
        light.effectKind = 2;
        light.speedIndex = 6;
        // The program is found in steps, from the front window to its process id to the name in
        // the process list, so all three have to agree on kGamePid.
        platform::sim::setWindowProcess(game.handle(), kGamePid);
        ASSERT_TRUE(platform::setForegroundWindow(game.handle()));
        platform::sim::setProcesses(
            {{platform::sim::kCurrentProcessId, u"D73Hid.exe"}, {kGamePid, u"game.exe"}});
    }

    std::size_t StepsSent() const {
        std::size_t steps = 0;
        for (const auto& command : Commands()) {
            steps += command.command == device::CMD_COLOUR_CYCLE_STEP ? 1 : 0;
        }
        return steps;
    }
    // Takes the messages while counting them, so a case calls it once for its total.
    std::size_t LightingApplies() {
        std::size_t applies = 0;
        for (const auto& message : TakeOwnMessages()) {
            applies += message.message == agent::WM_APPLY_LIGHTING ? 1 : 0;
        }
        return applies;
    }

    companion_standins::StandinWindow game{u"", u"game"};
};

TEST_F(AgentTimer, EachIdDoesItsOwnWork) {
    struct Case {
        const char* name;
        platform::WParam id;
        bool switched;
        bool stepped;
    };
    // Besides the two real ids, the cases try their direct neighbours: 0 and 2 around 1, 0x10000
    // and 0x10002 around 0x10001.
    const Case kCases[] = {
        {"ForegroundCheck", 1, true, false},
        {"LightingTick", 0x10001, false, true},
        {"Zero", 0, false, false},
        {"Two", 2, false, false},
        {"BelowLighting", 0x10000, false, false},
        {"AboveLighting", 0x10002, false, false},
    };
    engine::AgentState& state = engine::TheAgentState();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first case leaves profile 1 current, and SetUp gives only profile 0 a colour cycle,
        // so the lighting case needs this step back.
        ASSERT_TRUE(state.SetCurrentProfile(0));
        window->m_lightCountdown = kCountdown;
        TakeOwnMessages();
        standIn->clearRequests();

        EXPECT_EQ(platform::sendMessage(Hwnd(), platform::msg::kTimer, c.id, 0), 0);
        EXPECT_EQ(state.CurrentProfile(), c.switched ? 1u : 0u);
        EXPECT_EQ(LightingApplies(), c.switched ? 1u : 0u);
        EXPECT_EQ(StepsSent(), c.stepped ? 1u : 0u);
        // The step reloads the countdown, to 180 with the effect and speed from SetUp. Other ids
        // leave it at 1.
        EXPECT_EQ(window->m_lightCountdown, c.stepped ? 180 : kCountdown);
        if (!c.stepped) {
            EXPECT_TRUE(Commands().empty());
        }
    }
}

}  // namespace
