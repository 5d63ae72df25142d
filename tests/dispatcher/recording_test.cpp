// On-the-fly recording: MR, a G-key for the target, keys reported by the
// hook library, MR again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "companions/companion_names.h"
#include "device/device_request.h"
#include "engine/key_synthesis.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "recording/random_delay.h"
#include "support/agent_window_fixture.h"
#include "support/key_transcript.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using agent_window_test::Command;
using engine::MacroStep;

// Drives the window through whole recordings and checks what ends up in the stored slots, the
// temporary registry values, the device requests and the notices to the configuration program.
// Event() delivers device events such as MR and the G-keys, while Hook() and Type() stand for keys
// reported by the hook library. A recording needs MR first, then a target key, then the typed
// keys, and MR end stores the result. Hook() returns 1 for a key that was recorded and 0 for one
// that was not. Tests that loop over cases rebuild the fixture or restore the slots in between.
constexpr std::uint32_t kRelease = 0x80000000u;
constexpr std::uint32_t kMR = 0xF6;
constexpr std::uint32_t kMREnd = 0xF7;
constexpr std::uint8_t kA = 0x41;
constexpr std::uint8_t kB = 0x42;

// (vk, value) of each step up to the first end step.
using Step = std::pair<int, int>;
// An entry with vk 0 marks the end of a macro. A macro that fills its array has no such entry, and
// then the array's bound ends the loop. Delay steps appear among the results with 255 in place of
// a key, as in {255, 50}.
std::vector<Step> StepsOf(const engine::KeySlot& slot) {
    std::vector<Step> steps;
    for (const MacroStep& step : slot.macro) {
        if (step.vk == 0) {
            break;
        }
        steps.emplace_back(step.vk, step.value);
    }
    return steps;
}

// What MR end sends when there is no mode to bring back, whether or not a recording was running.
// With a target chosen, a CMD_SET_MODE request comes before the pair.
const std::vector<Command> kEndRequests{{device::CMD_SET_KEY_MODE, 64},
                                        {device::CMD_SET_KEY_MODE, 64}};

class Recording : public agent_window_test::AgentWindowFixture {
  protected:
    // Changes the fixture's table, which the tests do before Start(). Every slot of every mode
    // gets the same settings, so the result does not depend on which key or mode a test records
    // to.
    void SetDelayMode(std::uint8_t mode, std::uint16_t fixed = 0, std::uint16_t randomMax = 0) {
        for (auto& modeSlots : table->slots) {
            for (engine::KeySlot& slot : modeSlots) {
                slot.delayMode = mode;
                slot.fixedDelay = fixed;
                slot.randomDelayMax = randomMax;
            }
        }
    }
    // MR, a G-key, "ab", then MR.
    void RecordAB(std::uint32_t gKey) {
        // The order matters: a key typed before the G-key would cancel the recording. The G-key is
        // not let go here, since its press alone chooses the target.
        Event(kMR);
        Event(0xD0 + gKey);
        Type(kA);
        Type(kB);
        Event(kMREnd);
    }
};

TEST_F(Recording, TypedKeysAreStoredOnTheChosenKeyAndTheProfileIsRewritten) {
    SetDelayMode(engine::DelayNone);
    // The slot starts with another action and an unusual repeat count, to show that storing
    // changes the action to a macro but leaves the count as it was.
    Slot(0, 1).action = engine::ActionLaunch;
    Slot(0, 1).repeatCount = 9;
    Start();
    Event(kMR);
    Event(0xD1);
    // Outside a recording this press would run the key's action. Here it only names the target, so
    // neither the press nor the release may leave a trace in the state used for playing.
    EXPECT_EQ(engine::TheAgentState().keyHeld[1].load(), 0u) << "the target press holds nothing";
    Event(0xD1 | kRelease);
    EXPECT_EQ(engine::TheAgentState().releaseHeldKey.load(), 0);
    EXPECT_EQ(Hook(kA, false), 1);
    EXPECT_EQ(Hook(kA, true), 1);
    EXPECT_EQ(Hook(kB, false), 1);
    EXPECT_EQ(Hook(kB, true), 1);
    // The temporary values are already there while the recording still runs: four steps so far,
    // for key 1 in mode 0.
    EXPECT_EQ(StoredDword(u"tmpmacroindex"), 4u);
    EXPECT_EQ(StoredDword(u"tmpmacrobuttonid"), 1u);
    EXPECT_EQ(StoredDword(u"tmpmacromodeid"), 0u);
    // The whole buffer is written and not just the four steps in use: 1360 steps of 4 bytes make
    // 5440.
    EXPECT_EQ(settings_registry::ReadStored(u"tmpmacroevent").data.size(), 5440u);

    // The configuration program comes up only now: while it runs, hook
    // events record nothing.
    const auto config = companion_standins::StartConfigProgram();
    Event(kMREnd);

    const std::vector<Step> expected{{kA, 1}, {kA, 0}, {kB, 1}, {kB, 0}};
    const engine::KeySlot stored = StoredSlot(0, 1);
    EXPECT_EQ(StepsOf(stored), expected);
    EXPECT_EQ(stored.action, engine::ActionMacro);
    EXPECT_EQ(stored.repeatCount, 9) << "the slot's other fields stay";
    // The recording goes to the registry and to the agent's own slots; the fixture's table is a
    // separate copy and can serve as a reference.
    EXPECT_EQ(StepsOf(*engine::SlotAt(*table, 0, 1)).size(), 0u) << "fixture unchanged";
    EXPECT_EQ(window->m_recording, 0);
    ASSERT_TRUE(config->waitFor(companions::WM_CONFIG_MACRO_RECORDED, 1, 5s));
    // The first request belongs to MR. The other three belong to the end: the mode comes back
    // first, then the pair that is also sent when nothing was recorded.
    EXPECT_EQ(Commands(), (std::vector<Command>{{device::CMD_SET_KEY_MODE, 32},
                                                {device::CMD_SET_MODE, 1},
                                                {device::CMD_SET_KEY_MODE, 64},
                                                {device::CMD_SET_KEY_MODE, 64}}));
    EXPECT_EQ(StoredDword(u"currentmode"), 0u);

    // The next press of the key plays what was recorded.
    platform::sim::clearKeyEvents();
    Event(0xD1);
    // Played from the slots in memory, without a restart: a down and an up for each of the two
    // keys.
    EXPECT_EQ(platform::sim::keyEvents().size(), 4u);
}

TEST_F(Recording, DelayModesPutTheirStepsBetweenKeySteps) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint16_t fixed;
        std::uint16_t randomMax;
        std::vector<Step> expected;
    };
    // One draw for each of the three gaps between four key steps. With a maximum of 100 they give
    // 2, 101 and 51: the lowest, the highest, and 2 + 49 for the middle one, rounded down.
    platform::sim::setRandomValues({0, 0xFFFFFFFFu, 0x80000000u});
    // A delay stands between two key steps, never before the first or after the last. A length of
    // 0 adds no step at all, and an unknown mode behaves like no delay even though both lengths
    // are set.
    const std::vector<Case> cases{
        {"fixed 50",
         engine::DelayFixed,
         50,
         0,
         {{kA, 1}, {255, 50}, {kA, 0}, {255, 50}, {kB, 1}, {255, 50}, {kB, 0}}},
        {"fixed 0", engine::DelayFixed, 0, 0, {{kA, 1}, {kA, 0}, {kB, 1}, {kB, 0}}},
        {"random 100",
         engine::DelayRandom,
         0,
         100,
         {{kA, 1}, {255, 2}, {kA, 0}, {255, 101}, {kB, 1}, {255, 51}, {kB, 0}}},
        {"random 0", engine::DelayRandom, 0, 0, {{kA, 1}, {kA, 0}, {kB, 1}, {kB, 0}}},
        {"unknown mode", 9, 50, 50, {{kA, 1}, {kA, 0}, {kB, 1}, {kB, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDelayMode(c.mode, c.fixed, c.randomMax);
        Start();
        RecordAB(2);
        EXPECT_EQ(StepsOf(StoredSlot(0, 2)), c.expected);
        TearDown();
        SetUp();
        // The random case uses up the draws, so they are queued again and each case starts from
        // the first.
        platform::sim::setRandomValues({0, 0xFFFFFFFFu, 0x80000000u});
    }
}

TEST_F(Recording, RecordedDelaysAreTheTicksBetweenEventsCappedAt65535) {
    SetDelayMode(engine::DelayRecorded);
    Start();
    Event(kMR);
    Event(0xD0);
    // Set after the target press and before the first key, so that the first tick count that
    // matters is close to the 32-bit limit. No delay is stored before the first key.
    platform::sim::setTickCount(0xFFFFFFF0u);
    Hook(kA, false);
    Hook(kA, true);                      // the same millisecond: no delay step
    // Unsigned subtraction carries across the wrap: 0x10 - 0xFFFFFFF0 is 0x20, or 32. A signed or
    // widened difference would be far off.
    platform::sim::setTickCount(0x10u);  // across the wrap: 32 ms
    Hook(kB, false);
    // The gap of 70000 ms does not fit the 16-bit value of a step. It is stored as 65535 and not
    // cut down to its low bits, which would be 4464.
    platform::sim::setTickCount(0x10u + 70000);  // 70 s
    Hook(kB, true);
    Event(kMREnd);
    const std::vector<Step> expected{{kA, 1}, {kA, 0}, {255, 32}, {kB, 1}, {255, 65535}, {kB, 0}};
    EXPECT_EQ(StepsOf(StoredSlot(0, 0)), expected);
}

TEST_F(Recording, RepeatsOfAHeldKeyAreRecordedOnce) {
    SetDelayMode(engine::DelayNone);
    Start();
    Event(kMR);
    Event(0xD0);
    EXPECT_EQ(Hook(kA, false), 1);
    // Windows reports a held key as more key-downs with no key-up between them. Only a key-up
    // makes the next key-down count again.
    EXPECT_EQ(Hook(kA, false), 0);
    EXPECT_EQ(Hook(kA, false), 0);
    EXPECT_EQ(Hook(kA, true), 1);
    EXPECT_EQ(Hook(kA, false), 1) << "pressed again after its release";
    Event(kMREnd);
    EXPECT_EQ(StepsOf(StoredSlot(0, 0)), (std::vector<Step>{{kA, 1}, {kA, 0}, {kA, 1}}));
}

TEST_F(Recording, EndsWithoutStoringWhenNothingWasCaptured) {
    SetDelayMode(engine::DelayNone);
    Start();
    const auto before = settings_registry::ReadStored(u"slots0").data;

    // A key typed before any target cancels: no mode to restore.
    Event(kMR);
    // Drops the request MR has sent, so that the comparison below sees only those of the
    // cancellation.
    standIn->clearRequests();
    EXPECT_EQ(Hook(kA, false), 0);
    EXPECT_EQ(window->m_recording, 0);
    EXPECT_EQ(Commands(), kEndRequests);

    // A second MR starts over: the capture and the target are dropped.
    Event(kMR);
    Event(0xD0);
    Type(kA);
    Event(kMR);
    // A target of -1 means none is chosen. The first buffer entry is checked too, because a stale
    // step there would be read as the start of a macro.
    EXPECT_EQ(window->m_recordKey, -1);
    EXPECT_EQ(window->m_recordCount, 0);
    EXPECT_EQ((*window->m_recordBuffer)[0].vk, 0);

    // A target and nothing typed: the mode of the start comes back.
    Event(0xF2);
    // M2 came before the target, so the recording belongs to mode 1. The end still goes back to
    // mode 0, which was current at MR.
    Event(0xD3);
    EXPECT_EQ(engine::TheAgentState().recordMode, 1u) << "pulled along by M2";
    standIn->clearRequests();
    Event(kMREnd);
    EXPECT_EQ(engine::TheAgentState().CurrentMode(), 0u);
    EXPECT_EQ(StoredDword(u"currentmode"), 0u);
    EXPECT_EQ(Commands(), (std::vector<Command>{{device::CMD_SET_MODE, 1},
                                                {device::CMD_SET_KEY_MODE, 64},
                                                {device::CMD_SET_KEY_MODE, 64}}));
    EXPECT_EQ(settings_registry::ReadStored(u"slots0").data, before) << "nothing stored";

    // MR end with no recording: only the two end requests.
    standIn->clearRequests();
    Event(kMREnd);
    EXPECT_EQ(Commands(), kEndRequests);
}

TEST_F(Recording, ModeKeysMoveTheRecordingOnlyUntilTheFirstStep) {
    SetDelayMode(engine::DelayNone);
    Start();
    struct Case {
        bool modeKeyFirst;
        std::uint32_t storedMode;
    };
    // With M2 before the first typed key the steps land in mode 1; with M2 after it they stay in
    // mode 0. The other mode's slot has to remain empty in both cases.
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.modeKeyFirst);
        Event(0xF1);
        Event(kMR);
        Event(0xD2);
        if (c.modeKeyFirst) {
            Event(0xF2);
        }
        Type(kA);
        if (!c.modeKeyFirst) {
            Event(0xF2);
        }
        Event(kMREnd);
        EXPECT_EQ(StepsOf(StoredSlot(c.storedMode, 2)).size(), 2u);
        EXPECT_EQ(StepsOf(StoredSlot(1 - c.storedMode, 2)).size(), 0u);
        EXPECT_EQ(engine::TheAgentState().CurrentMode(), 0u) << "back to the mode of the start";
        // Clean slate for the next case.
        settings_registry::Bytes slots(settings_registry::kTableBytes);
        std::memcpy(slots.data(), table.get(), slots.size());
        settings_registry::Store(u"slots0", slots);
        engine::TheAgentState().ReplaceKeySlots(*table);
    }
}

TEST_F(Recording, NothingIsCapturedWhileTheConfigurationProgramRuns) {
    SetDelayMode(engine::DelayNone);
    Start();
    const auto config = companion_standins::StartConfigProgram();
    Event(kMR);
    // Without the configuration program this same key would cancel the recording, as it comes
    // before any target.
    EXPECT_EQ(Hook(kA, false), 0) << "no target yet, and not cancelled";
    EXPECT_EQ(window->m_recording, 1);
    Event(0xD0);
    EXPECT_EQ(Hook(kA, false), 0);
    EXPECT_EQ(window->m_recordCount, 0);
    EXPECT_FALSE(StoredDword(u"tmpmacroindex"));
}

TEST_F(Recording, KeysTypedOutsideARecordingLookUpNoWindow) {
    SetDelayMode(engine::DelayNone);
    Start();
    // The hook reports every key typed in Windows, so a window search for each would be a steady
    // cost outside recordings. The count is taken after Start(), which may look for windows
    // itself.
    const std::size_t before = platform::sim::windowLookups();
    Type(kA);
    Type(kB);
    EXPECT_EQ(platform::sim::windowLookups(), before);
    // During a recording the configuration program's window is looked for.
    Event(kMR);
    Event(0xD0);
    Type(kA);
    EXPECT_GT(platform::sim::windowLookups(), before);
}

TEST_F(Recording, AProfileSwitchDuringARecordingStoresUnderTheNewProfile) {
    SetDelayMode(engine::DelayNone);
    Start();
    // The second profile needs a complete table of its own under slots1, as the recording replaces
    // one slot inside that value.
    settings_registry::Bytes slots(settings_registry::kTableBytes);
    std::memcpy(slots.data(), table.get(), slots.size());
    settings_registry::Store(u"slots1", slots);
    engine::AgentState& state = engine::TheAgentState();
    state.config.profileCount = 2;
    engine::SetText(state.config.profiles[1].name, u"name1");
    engine::SetText(state.config.profiles[1].slotValueName, u"slots1");
    engine::SetText(state.config.profiles[1].linkedProgram, u"game.exe");
    companion_standins::StandinWindow game{u"", u"game"};
    constexpr platform::ProcessId kGamePid = 0x4D2;
    platform::sim::setWindowProcess(game.handle(), kGamePid);
    // The switch depends on the foreground window's process: the window belongs to kGamePid, the
    // process list gives that id the name game.exe, and the second profile is linked to this name.
    ASSERT_TRUE(platform::setForegroundWindow(game.handle()));
    platform::sim::setProcesses(
        {{platform::sim::kCurrentProcessId, u"D73Hid.exe"}, {kGamePid, u"game.exe"}});

    Event(kMR);
    Event(0xD1);
    Type(kA);
    // Stands for the timer's tick, so the switch happens at a known point: after a has been
    // recorded and before b.
    platform::sendMessage(Hwnd(), platform::msg::kTimer, agent::FOREGROUND_TIMER_ID, 0);
    ASSERT_EQ(state.CurrentProfile(), 1u);
    Type(kB);
    Event(kMREnd);

    const auto stored = settings_registry::ReadStored(u"slots1");
    ASSERT_EQ(stored.data.size(), settings_registry::kTableBytes);
    engine::KeySlot slot{};
    std::memcpy(&slot, stored.data.data() + engine::SlotOffset(0, 1), sizeof slot);
    // The steps of a, typed under the first profile, move along with those of b. The macro is not
    // split between the two.
    EXPECT_EQ(StepsOf(slot), (std::vector<Step>{{kA, 1}, {kA, 0}, {kB, 1}, {kB, 0}}));
    EXPECT_TRUE(StepsOf(StoredSlot(0, 1)).empty()) << "the first profile's value is untouched";
    // The agent state is shared beyond this test, so the first profile is made current again.
    ASSERT_TRUE(state.SetCurrentProfile(0));
}

TEST_F(Recording, TheBufferNeverOverflows) {
    struct Case {
        std::uint8_t mode;
        std::int32_t limit;
    };
    // With a delay mode that can add steps, one place fewer is usable. 1400 calls go past both
    // limits, so the last 40 or 41 of them are refused.
    for (const Case c : {Case{engine::DelayNone, 1360}, Case{engine::DelayFixed, 1359}}) {
        SCOPED_TRACE(int{c.mode});
        SetDelayMode(c.mode, 0);  // fixed 0: no delay steps, still the lower limit
        Start();
        Event(kMR);
        Event(0xD0);
        std::int32_t accepted = 0;
        for (int i = 0; i < 1400; ++i) {
            // Even passes press and odd ones release, so no call is refused as a repeat of a held
            // key before the limit is reached. With the limit of 1359 the last step taken is a
            // press.
            accepted += static_cast<std::int32_t>(Hook(kA, i % 2 == 1));
        }
        EXPECT_EQ(accepted, c.limit);
        EXPECT_EQ(window->m_recordCount, c.limit);
        EXPECT_EQ(StoredDword(u"tmpmacroindex"), static_cast<std::uint32_t>(c.limit));
        Event(kMREnd);
        // At 1360 steps the macro has no end entry left, and it must still be stored and read in
        // full.
        EXPECT_EQ(StepsOf(StoredSlot(0, 0)).size(), static_cast<std::size_t>(c.limit));
        TearDown();
        SetUp();
    }
}

TEST_F(Recording, ReleasingCtrlBreakEndsHeldAndToggledRepetitions) {
    SetDelayMode(engine::DelayNone);
    Start();
    const auto config = companion_standins::StartConfigProgram();
    auto& state = engine::TheAgentState();
    // Sets the flags directly in place of running macros: key 1 as held and key 4 as toggled on.
    // The virtual key 3 used below is the one Windows gives for Ctrl+Break.
    state.keyHeld[1].store(1);
    state.toggleActive[4].store(1);
    EXPECT_EQ(Hook(3, false), 0);
    EXPECT_EQ(state.keyHeld[1].load(), 1u) << "only the release stops";
    EXPECT_EQ(Hook(3, true), 0);
    EXPECT_EQ(state.keyHeld[1].load(), 0u);
    EXPECT_EQ(state.toggleActive[4].load(), 0u);
    Hook(3, true);  // nothing set any more: no notices
    ASSERT_TRUE(config->waitFor(companions::WM_CONFIG_MACRO_STATE, 2, 5s));
    // Gives a surplus notice from the second release time to arrive; without the wait the
    // comparison could pass before it does.
    std::this_thread::sleep_for(50ms);
    std::vector<std::pair<platform::WParam, platform::LParam>> notices;
    for (const auto& m : config->received(companions::WM_CONFIG_MACRO_STATE)) {
        notices.emplace_back(m.wParam, m.lParam);
    }
    EXPECT_EQ(notices,
              (std::vector<std::pair<platform::WParam, platform::LParam>>{{1, 0}, {4, 0}}));
}

// A macro may leave a key down between plays on purpose; Ctrl+Break, the
// player's way out, lets go of it (and of nothing before its release).
TEST_F(Recording, ReleasingCtrlBreakLetsGoOfKeysAPlayLeftDown) {
    // W goes down and is never let go by the macro, while A is pressed and released. After the
    // play only W is still held by the agent.
    Slot(0, 0).action = engine::ActionMacro;
    Slot(0, 0).playMode = engine::PlayOnce;
    SetSteps(Slot(0, 0), {{'W', 0, 1}, {'A', 0, 1}, {'A', 0, 0}});
    Start();
    Event(0xD0);
    Event(0xD0 | 0x80000000u);
    ASSERT_TRUE(engine::AgentHoldsKey('W'));
    Hook(3, false);
    EXPECT_TRUE(engine::AgentHoldsKey('W'));
    Hook(3, true);
    EXPECT_FALSE(engine::AgentHoldsKey('W'));
    EXPECT_TRUE(test_support::NoKeyLeftDown(platform::sim::keyEvents()));
}

TEST_F(Recording, CtrlBreakIsRecordedLikeAnyKeyDuringACapture) {
    SetDelayMode(engine::DelayNone);
    Start();
    Event(kMR);
    Event(0xD0);
    // While keys are captured the recording takes precedence: both halves are stored as steps, and
    // the release is not treated as a stop.
    EXPECT_EQ(Hook(3, false), 1);
    EXPECT_EQ(Hook(3, true), 1);
    Event(kMREnd);
    EXPECT_EQ(StepsOf(StoredSlot(0, 0)), (std::vector<Step>{{3, 1}, {3, 0}}));
}

TEST(RandomDelay, ScalesTheDrawOntoTwoToMaxPlusOne) {
    struct Case {
        std::uint32_t draw;
        std::uint16_t max;
        std::int32_t expected;
    };
    // The draw is scaled as 2 + draw * (max - 1) / 0xFFFFFFFF, rounded down. For a maximum of 1000
    // the draw 0x80000000 gives 2 + 499 = 501, and only the largest draw reaches 1001. A maximum
    // of 1 gives 2 for both draws tried, and 65535 gives 65536, which needs more than 16 bits.
    for (const Case c :
         {Case{0, 1000, 2}, Case{0xFFFFFFFFu, 1000, 1001}, Case{0xFFFFFFFEu, 1000, 1000},
          Case{0x80000000u, 1000, 501}, Case{0xFFFFFFFFu, 1, 2}, Case{12345, 1, 2},
          Case{0xFFFFFFFFu, 65535, 65536}}) {
        SCOPED_TRACE(c.draw);
        platform::sim::setRandomValues({c.draw});
        EXPECT_EQ(recording::RandomDelay(c.max), c.expected);
    }
    // A failed draw gives 0, which lies outside the range of successful results and so cannot be
    // mistaken for one.
    platform::sim::setRandomFails(true);
    EXPECT_EQ(recording::RandomDelay(1000), 0);
    // This test has no fixture to clean up after it, and the failure switch would otherwise carry
    // over into later tests.
    platform::sim::reset();
}

}  // namespace
