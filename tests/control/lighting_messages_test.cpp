// WM_APPLY_LIGHTING: what it sends by the stored lighting record against the
// one applied last, and the reload that switches the lighting timer off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "control/control_fixture.h"
#include "device/device_request.h"

namespace {

using namespace std::chrono_literals;
using agent::WM_APPLY_LIGHTING;
using control_test::ColourCycle;
using control_test::Command;
using Requests = std::vector<Command>;

// Checks which commands WM_APPLY_LIGHTING derives from the difference between the stored record
// and m_appliedLighting. StartCycling() first applies a colour cycle with wParam 1, which sends
// speed and effect together; the tests then store a changed record and send the message again,
// mostly with wParam 0. The speed index travels in the high byte of the command value, so index 6
// is sent as 0x0600. Kinds are read separately through EffectsSent().
constexpr Command Speed(std::uint16_t index) {
    return {device::CMD_SET_EFFECT_SPEED, static_cast<std::uint16_t>(index << 8)};
}
// The kind itself is read with EffectsSent().
constexpr Command kEffect{device::CMD_SET_LIGHT_EFFECT, 0};
using Kinds = std::vector<std::uint16_t>;

// Compares raw bytes, so a field added to the record is covered without a change here; padding, if
// there is some, would count too.
bool SameRecord(const engine::ModeLightRecord& a, const engine::ModeLightRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class LightingMessages : public control_test::ControlFixture {
  protected:
    // A colour cycle at speed 6, applied in full.
    void StartCycling() {
        Start();
        StoreConfig(0, ColourCycle(6));
        Forget();
        ASSERT_EQ(Send(WM_APPLY_LIGHTING, 1), 0);
        ASSERT_EQ(Commands(), (Requests{Speed(6), kEffect}));
        ASSERT_EQ(EffectsSent(), Kinds{2});
        ASSERT_EQ(window->m_lightCountdown, 180);
        Forget();
    }

    // Whether the lighting timer fired within a few of its periods.
    bool LightingTimerFires() {
        // Taking the messages empties the list, so other posts waiting there are lost to later
        // checks.
        std::this_thread::sleep_for(350ms);
        for (const platform::Message& m : TakeOwnMessages()) {
            if (m.message == platform::msg::kTimer && m.wParam == agent::LIGHTING_TIMER_ID) {
                return true;
            }
        }
        return false;
    }
};

// The new colour is still taken into the applied record although no command goes out.
TEST_F(LightingMessages, AChangedColourAloneSendsNothing) {
    StartCycling();
    StoreConfig(0, ColourCycle(6, 0x00FF00));
    EXPECT_EQ(Send(WM_APPLY_LIGHTING, 0), 0);
    EXPECT_EQ(Commands(), Requests{});
    EXPECT_EQ(window->m_appliedLighting.colour, 0x00FF00u);
}

TEST_F(LightingMessages, AFasterSpeedShortensARunningCountdownOnly) {
    struct Case {
        std::int32_t countdown;
        std::int32_t after;
    };
    // The new speed acts as an upper limit on the countdown: 150 is cut to 100, while 40 is
    // already below that and stays.
    for (const Case c : {Case{150, 100}, Case{40, 40}}) {
        SCOPED_TRACE(c.countdown);
        TearDown();
        SetUp();
        StartCycling();
        StoreConfig(0, ColourCycle(10));
        window->m_lightCountdown = c.countdown;
        EXPECT_EQ(Send(WM_APPLY_LIGHTING, 0), 0);
        EXPECT_EQ(window->m_lightCountdown, c.after);
        EXPECT_EQ(Commands(), Requests{Speed(10)});
        EXPECT_EQ(window->m_appliedLighting.speedIndex, 10u);
    }
}

// The speed stays at 6, so the effect command goes out without a speed command.
TEST_F(LightingMessages, AnotherEffectIsAppliedAgain) {
    StartCycling();
    engine::ModeLightRecord keyboardOwn = ColourCycle(6);
    keyboardOwn.effectKind = 1;
    StoreConfig(0, keyboardOwn);
    EXPECT_EQ(Send(WM_APPLY_LIGHTING, 0), 0);
    EXPECT_EQ(Commands(), Requests{kEffect});
    EXPECT_EQ(EffectsSent(), Kinds{1});
    EXPECT_FALSE(LightingTimerFires()) << "the keyboard's own effect needs no ticks";
}

TEST_F(LightingMessages, SwitchedOffItAnswers1AndKeepsTheAppliedRecord) {
    StartCycling();
    const engine::ModeLightRecord applied = window->m_appliedLighting;
    // Speed and colour both differ from the applied record, so applying it by mistake would show
    // in the record or in the commands.
    StoreConfig(1, ColourCycle(9, 0x123456));
    EXPECT_EQ(Send(WM_APPLY_LIGHTING, 1), 1);
    EXPECT_EQ(engine::TheAgentState().config.agentDisabled, 1u) << "reloaded all the same";
    EXPECT_TRUE(SameRecord(window->m_appliedLighting, applied));
    EXPECT_EQ(Commands(), Requests{});
}

TEST_F(LightingMessages, SwitchingOffStopsTheLightingTimer) {
    StartCycling();
    // Proves that the timer was running; without this the missing ticks at the end would mean
    // nothing.
    ASSERT_TRUE(LightingTimerFires());
    StoreConfig(1, ColourCycle(6));
    Send(agent::WM_RELOAD_PROFILES);
    EXPECT_EQ(EffectsSent(), Kinds{0});
    EXPECT_FALSE(LightingTimerFires());
}

}  // namespace
