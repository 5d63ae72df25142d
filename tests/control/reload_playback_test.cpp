// A reload that switches the agent off while the worker holds a key or
// repeats a macro: the hold lets its key go, repetitions end, and switching
// back on at once revives nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "companions/companion_names.h"
#include "control/control_fixture.h"
#include "platform/input.h"
#include "support/key_transcript.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;

constexpr std::uint32_t kRelease = 0x80000000u;
constexpr std::uint8_t kA = 0x41;
constexpr std::uint32_t kG1 = 0xD0;
constexpr std::uint32_t kG2 = 0xD1;

class ReloadPlayback : public control_test::ControlFixture {
  protected:
    // Waits until the worker has reported the end of key's job.
    bool WaitForEnd(std::uint32_t key) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& m : config->received(companions::WM_CONFIG_MACRO_STATE)) {
                if (m.wParam == key && m.lParam == 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    void Reload(std::uint32_t agentDisabled) {
        StoreConfig(agentDisabled);
        Send(agent::WM_RELOAD_PROFILES);
    }

    // Nothing more is typed, and every key that went down went up.
    static void ExpectQuietAndReleased() {
        const std::size_t settled = platform::sim::keyEvents().size();
        std::this_thread::sleep_for(200ms);
        const auto events = platform::sim::keyEvents();
        EXPECT_EQ(events.size(), settled) << test_support::FormatKeyEvents(events);
        ASSERT_TRUE(std::any_of(events.begin(), events.end(),
                                [](const KeyEvent& e) { return e.vk == kA; }));
        EXPECT_TRUE(test_support::NoKeyLeftDown(events));
    }

    std::unique_ptr<companion_standins::StandinWindow> config =
        companion_standins::StartConfigProgram();
};

TEST_F(ReloadPlayback, SwitchingOffEndsWhatTheWorkerRuns) {
    struct Case {
        const char* name;
        std::uint8_t action;
        std::uint8_t playMode;
    };
    const Case cases[]{
        {"hold", engine::ActionHoldKey, engine::PlayOnce},
        {"while held", engine::ActionMacro, engine::PlayWhileHeld},
        {"toggle", engine::ActionMacro, engine::PlayToggle},
        {"counted", engine::ActionMacro, engine::PlayRepeatCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        config->clear();
        engine::KeySlot& slot = Slot(0, 0);
        slot.action = c.action;
        slot.playMode = c.playMode;
        slot.repeatCount = 1000;
        slot.postDelay = 0;
        if (c.action == engine::ActionHoldKey) {
            SetSteps(slot, {{kA, 0, 1}});
        } else {
            SetSteps(slot, {{kA, 0, 1}, {engine::kStepDelay, 0, 20}, {kA, 0, 0}});
        }
        Start();
        Event(kG1);  // and held: its release never comes
        ASSERT_TRUE(platform::sim::waitForKeyEvents(3, 5s));
        Reload(1);
        ASSERT_TRUE(WaitForEnd(0));
        ExpectQuietAndReleased();
    }
}

TEST_F(ReloadPlayback, SwitchingBackOnAtOnceDoesNotReviveAReleasedHold) {
    // G2 keeps the worker busy, so G1's hold waits in its queue while the
    // agent is switched off, G1 is let go, and the agent is switched on.
    Slot(0, 0).action = engine::ActionHoldKey;
    SetSteps(Slot(0, 0), {{kA, 0, 1}});
    Slot(0, 1).action = engine::ActionMacro;
    Slot(0, 1).playMode = engine::PlayRepeatCount;
    Slot(0, 1).repeatCount = 1;
    Slot(0, 1).postDelay = 0;
    SetSteps(Slot(0, 1), {{engine::kStepDelay, 0, 1500}});
    Start();
    Event(kG2);
    Event(kG2 | kRelease);
    Event(kG1);
    Reload(1);
    Event(kG1 | kRelease);
    Reload(0);
    ASSERT_TRUE(platform::sim::keyEvents().empty()) << "the hold had already been taken";

    ASSERT_TRUE(WaitForEnd(0)) << "the hold never ended:\n"
                               << test_support::FormatKeyEvents(platform::sim::keyEvents());
    ExpectQuietAndReleased();
    const auto events = platform::sim::keyEvents();
    EXPECT_EQ(events.size(), 2u) << "one press, no repeats:\n"
                                 << test_support::FormatKeyEvents(events);
}

}  // namespace
