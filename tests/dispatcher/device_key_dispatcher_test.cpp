// Device events into the agent window; out come key events, registry values,
// driver requests, notices to the companions and program starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "companions/companion_names.h"
#include "device/device_request.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "platform/launch.h"
#include "support/agent_window_fixture.h"
#include "support/key_transcript.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using agent_window_test::Command;
using engine::MacroStep;

// Set on top of a G-key's code, this bit turns the press into its release: 0xD0 clears the flag
// that 0xD0 | kRelease sends back to 0, so both codes share the low bits that name the key.
constexpr std::uint32_t kRelease = 0x80000000u;
constexpr std::uint8_t kA = 0x41;
constexpr std::uint8_t kB = 0x42;
// A message number for the tests' own use. It has to differ from the companion messages that are
// collected from the same window, or the marker would be counted among them.
constexpr std::uint32_t kMarker = platform::msg::kUser + 3000;

class Dispatcher : public agent_window_test::AgentWindowFixture {
  protected:
    // Waits until the worker has told the configuration program that key's
    // job has ended count times.
    bool WaitForEnds(std::uint32_t key, std::size_t count) {
        // The list is counted afresh on every pass and is not emptied here, so count is the total
        // since the test began: a second run of the same key needs 2, not 1. After 10 s of real
        // time the wait gives up and returns false.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t ends = 0;
            for (const auto& m : config->received(companions::WM_CONFIG_MACRO_STATE)) {
                // A notice carries the key in wParam and 1 for a start or 0 for an end in lParam,
                // so starts and other keys' jobs are skipped.
                ends += (m.wParam == key && m.lParam == 0) ? 1 : 0;
            }
            if (ends >= count) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::unique_ptr<companion_standins::StandinWindow> config =
        companion_standins::StartConfigProgram();
};

TEST_F(Dispatcher, EveryCodeIsCopiedFirstAndCodesWithoutASlotDoNothingElse) {
    Start();
    // Many of these sit at the edges of the ranges that do act: 214 is 0xD6, one past the last
    // G-key 0xD5; 240 and 244 enclose the mode keys 0xF1 to 0xF3; 249 and 254 enclose the
    // backlight codes 0xFA to 0xFD. The first entry shows that a mode key's release selects
    // nothing.
    const std::vector<std::uint32_t> onlyCopied{
        0xF1 | kRelease, 224, 231,  234,        240,        244, 245, 248, 249, 254,
        0xFFFF,          214, 0xE9, 0x800000D6, 0x800000E9, 0};
    for (const std::uint32_t code : onlyCopied) {
        Event(code);
    }
    // Also while a recording waits for its target: key index 6 names none.
    Event(0xF6);
    // Starts the request list afresh, so the empty list checked below speaks of the 214 press that
    // follows 0xF6.
    standIn->clearRequests();
    Event(214);
    // 214 - 0xD0 gives 6, while positions run from 0 to 5, so the press must leave the target at
    // -1, none chosen.
    EXPECT_EQ(window->m_recordKey, -1);

    // A marker posted behind the copies: what has not arrived with it was
    // never posted.
    ASSERT_TRUE(platform::postMessage(config->handle(), kMarker, 0, 0));
    ASSERT_TRUE(config->waitFor(kMarker, 1, 5s));
    std::vector<std::uint32_t> copied;
    for (const auto& m : config->received(companions::WM_CONFIG_DEVICE_EVENT)) {
        copied.push_back(static_cast<std::uint32_t>(m.wParam));
        EXPECT_EQ(m.lParam, 0);
    }
    // The comparison covers order and repeats too: 214 is expected twice, once from the list and
    // once after 0xF6, which makes 16 + 2 = 18 copies.
    std::vector<std::uint32_t> expected = onlyCopied;
    expected.push_back(0xF6);
    expected.push_back(214);
    EXPECT_EQ(copied, expected);
    EXPECT_TRUE(platform::sim::keyEvents().empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(StoredDword(u"Light"));
    // A missing value and a stored 0 both pass; only a mode other than 0 would show that some code
    // had switched it. The has_value test comes first because an empty optional must not be
    // dereferenced.
    EXPECT_FALSE(StoredDword(u"currentmode").has_value() && *StoredDword(u"currentmode") != 0);
    EXPECT_TRUE(TakeOwnMessages().empty());
}

TEST_F(Dispatcher, PlayOnceTypesOnTheWindowThreadBetweenTwoNotices) {
    const test_support::VirtualTime virtualTime;
    Slot(0, 0).action = engine::ActionMacro;
    Slot(0, 0).playMode = engine::PlayOnce;
    Slot(0, 0).postDelay = 0;
    // The step with key 255 types nothing: its last field is a pause in milliseconds, which shows
    // up as the +30ms in the transcript. In the other steps that field is 1 for down and 0 for up.
    SetSteps(Slot(0, 0), {{kA, 0, 1}, {255, 0, 30}, {kA, 0, 0}});
    Start();

    Event(0xD0);
    // Played before the handler returned.
    EXPECT_KEYS(platform::sim::keyEvents(), R"(
        a down
        +30ms a up
    )");
    // The flag follows the G-key and not the macro: the macro has already finished, yet the key
    // counts as held until its release code comes.
    EXPECT_EQ(engine::TheAgentState().keyHeld[0].load(), 1u);
    Event(0xD0 | kRelease);
    EXPECT_EQ(engine::TheAgentState().keyHeld[0].load(), 0u);
    EXPECT_EQ(engine::TheAgentState().releaseHeldKey.load(), 0) << "not a hold key";

    // The end notice is the last one expected, so once it is in, the list compared below holds the
    // start as well.
    ASSERT_TRUE(WaitForEnds(0, 1));
    std::vector<std::pair<platform::WParam, platform::LParam>> states;
    for (const auto& m : config->received(companions::WM_CONFIG_MACRO_STATE)) {
        states.emplace_back(m.wParam, m.lParam);
    }
    EXPECT_EQ(states, (std::vector<std::pair<platform::WParam, platform::LParam>>{{0, 1}, {0, 0}}));
}

TEST_F(Dispatcher, RepeatingModesGoToTheWorker) {
    const test_support::VirtualTime virtualTime;
    Slot(0, 1).action = engine::ActionMacro;
    Slot(0, 1).playMode = engine::PlayRepeatCount;
    Slot(0, 1).repeatCount = 3;
    Slot(0, 1).postDelay = 0;
    SetSteps(Slot(0, 1), {{kB, 0, 1}, {kB, 0, 0}});
    Start();

    Event(0xD1);
    // The release must not cut the count short: all three rounds are expected, set 50 ms apart
    // even though postDelay is 0.
    Event(0xD1 | kRelease);
    ASSERT_TRUE(WaitForEnds(1, 1));
    EXPECT_KEYS(platform::sim::keyEvents(), R"(
        b down
        b up
        +50ms b down
        b up
        +50ms b down
        b up
    )");
}

// Only presses are sent, since a toggle does not depend on the release. Time is real here, because
// the macro repeats until a second press stops it.
TEST_F(Dispatcher, TogglePressesStartStopAndStartAgain) {
    Slot(0, 3).action = engine::ActionMacro;
    Slot(0, 3).playMode = engine::PlayToggle;
    Slot(0, 3).postDelay = 0;
    SetSteps(Slot(0, 3), {{kA, 0, 1}, {kA, 0, 0}});
    Start();
    auto& toggles = engine::TheAgentState().toggleActive;

    Event(0xD3);
    EXPECT_EQ(toggles[3].load(), 1u);
    // One round is two events, down and up, so four events prove that a second round was played.
    ASSERT_TRUE(platform::sim::waitForKeyEvents(4, 5s)) << "repeats while toggled";
    Event(0xD3);
    EXPECT_EQ(toggles[3].load(), 0u);
    ASSERT_TRUE(WaitForEnds(3, 1));
    const std::size_t stopped = platform::sim::keyEvents().size();
    // Three times the 50 ms gap between rounds, so a repetition still running would have added
    // events by now.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(platform::sim::keyEvents().size(), stopped) << "the second press only stopped it";

    Event(0xD3);
    EXPECT_EQ(toggles[3].load(), 1u);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(stopped + 2, 5s));
    Event(0xD3);
    // Waits for the second end in total, which also keeps the test from finishing while the worker
    // is still typing.
    ASSERT_TRUE(WaitForEnds(3, 2));
}

TEST_F(Dispatcher, TheToggleWalkStopsAtThePressedKey) {
    // Keys 1, 2 and 4 toggle a macro that types nothing, so that only the
    // flags tell what happened.
    for (const std::uint32_t key : {1u, 2u, 4u}) {
        Slot(0, key).action = engine::ActionMacro;
        Slot(0, key).playMode = engine::PlayToggle;
        Slot(0, key).postDelay = 0;
    }
    Start();
    auto& toggles = engine::TheAgentState().toggleActive;
    struct Case {
        std::uint32_t pressed;
        std::array<std::uint32_t, 6> after;
    };
    // Flags of keys 1 and 4 set before each press.
    for (const Case c : {Case{0xD2, {0, 0, 1, 0, 0, 0}}, Case{0xD1, {0, 0, 0, 0, 1, 0}}}) {
        SCOPED_TRACE(c.pressed);
        toggles[1].store(1);
        toggles[4].store(1);
        Event(c.pressed);
        for (std::size_t key = 0; key < 6; ++key) {
            EXPECT_EQ(toggles[key].load(), c.after[key]) << "key " << key;
        }
        // Without this, key 2's flag from the first case would still be set when 0xD1 is pressed.
        for (auto& flag : toggles) {
            flag.store(0);
        }
    }
}

TEST_F(Dispatcher, LaunchOpensTheProgramWithTheShell) {
    Slot(1, 5).action = engine::ActionLaunch;
    engine::SetText(Slot(1, 5).programPath, u"C:\\Games\\tool.exe");
    Start();
    Event(0xF2);  // M2
    platform::sim::programStarts();
    // Counted after Start and the mode change, so programs started up to then are not taken for
    // the launch. The slot belongs to mode 1, which is why 0xF2 has to come before 0xD5.
    const std::size_t before = platform::sim::programStarts().size();

    Event(0xD5);
    const auto starts = platform::sim::programStarts();
    ASSERT_EQ(starts.size(), before + 1);
    EXPECT_EQ(starts.back().kind, platform::sim::StartKind::ShellOpen);
    EXPECT_EQ(starts.back().path, u"C:\\Games\\tool.exe");
    EXPECT_EQ(starts.back().show, 1);
    EXPECT_TRUE(platform::sim::keyEvents().empty());
}

TEST_F(Dispatcher, LaunchRunsInTheShellsApartmentAndAFailureGivesTheForegroundBack) {
    Slot(0, 2).action = engine::ActionLaunch;
    engine::SetText(Slot(0, 2).programPath, u"C:\\Games\\missing.exe");
    Start();
    companion_standins::StandinWindow game{u"", u"game"};
    ASSERT_TRUE(platform::setForegroundWindow(game.handle()));
    // Makes only shell opens fail. It is installed after Start, so the agent's own start-up is not
    // affected.
    platform::sim::setProgramStartHandler([](const platform::sim::ProgramStart& start) {
        return start.kind != platform::sim::StartKind::ShellOpen;
    });

    Event(0xD2);
    const auto starts = platform::sim::programStarts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back().path, u"C:\\Games\\missing.exe");
    EXPECT_TRUE(starts.back().inShellApartment);
    EXPECT_EQ(platform::foregroundWindow(), game.handle()) << "typing goes on where it went";
}

TEST_F(Dispatcher, ModeKeysStoreTheModeOnlyWhenItChangesAndAlwaysAskForLighting) {
    Start();
    struct Case {
        std::uint32_t code;
        std::uint32_t mode;
        bool written;
    };
    // The order matters, as each case starts from the mode the one before left: the second 0xF2
    // finds mode 1 already selected and must not write.
    for (const Case c :
         {Case{0xF2, 1, true}, Case{0xF2, 1, false}, Case{0xF3, 2, true}, Case{0xF1, 0, true}}) {
        SCOPED_TRACE(c.code);
        // No mode key stores 7, so finding it afterwards proves that nothing was written, even
        // where the right mode would have been stored again.
        settings_registry::Store(u"currentmode", settings_registry::Dword(7),
                                 platform::RegType::Dword);
        Event(c.code);
        EXPECT_EQ(engine::TheAgentState().CurrentMode(), c.mode);
        EXPECT_EQ(StoredDword(u"currentmode"), c.written ? c.mode : 7u);
        const auto own = TakeOwnMessages();
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].message, agent::WM_APPLY_LIGHTING);
        EXPECT_EQ(own[0].wParam, 0u);
    }
    EXPECT_TRUE(Commands().empty()) << "the keyboard changed its mode itself";
}

TEST_F(Dispatcher, BacklightKeysRecordTheLevel) {
    Start();
    // Neighbouring levels differ, so a value left over from the previous key cannot pass for the
    // new one.
    for (const std::uint32_t level : {2u, 0u, 3u, 1u}) {
        Event(0xFA + level);
        EXPECT_EQ(StoredDword(u"Light"), level);
    }
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Dispatcher, AttachAndDetachTwiceBringTheDeviceUpAndDownOnce) {
    standIn->setPlugged(true);
    standIn->setLightLevel(2);
    const auto tray = companion_standins::StartTray();
    Start();
    ASSERT_TRUE(driver->DeviceHandle() != platform::Handle::Null);
    TakeOwnMessages();  // the attach the driver connection posts at start
    // Puts the window back to detached, so that the first 0xFFFE below counts as a real attach and
    // the second as a repeat.
    window->m_devicePlugged = 0;
    const std::size_t traysBefore = platform::sim::programStarts().size();
    standIn->clearRequests();

    Event(0xFFFE);
    Event(0xFFFE);
    EXPECT_EQ(platform::sim::programStarts().size(), traysBefore + 2) << "tray on every attach";
    EXPECT_EQ(window->m_devicePlugged, 1);
    EXPECT_EQ(StoredDword(u"DevicePlug"), 1u);
    EXPECT_EQ(StoredDword(u"Light"), 2u);
    const auto backLight = settings_registry::ReadStored(u"BackLight");
    EXPECT_EQ(backLight.type, platform::RegType::Binary);
    EXPECT_EQ(backLight.data, settings_registry::Bytes(28)) << "created with zeros";
    // Two attach events, yet each request appears once and in this order: the light level is read,
    // then the key mode is set.
    EXPECT_EQ(Commands(), (std::vector<Command>{{device::CMD_GET_LIGHT_LEVEL, 0},
                                                {device::CMD_SET_KEY_MODE, 48}}));
    const auto own = TakeOwnMessages();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].message, agent::WM_APPLY_LIGHTING);
    // An attach asks for lighting with 1, where a mode key asks with 0.
    EXPECT_EQ(own[0].wParam, 1u);

    Event(0xFFFD);
    Event(0xFFFD);
    EXPECT_EQ(window->m_devicePlugged, 0);
    EXPECT_EQ(StoredDword(u"DevicePlug"), 0u);

    ASSERT_TRUE(tray->waitFor(companions::WM_TRAY_DEVICE_PRESENCE, 2, 5s));
    std::vector<platform::WParam> trayPresence;
    for (const auto& m : tray->received(companions::WM_TRAY_DEVICE_PRESENCE)) {
        trayPresence.push_back(m.wParam);
    }
    EXPECT_EQ(trayPresence, (std::vector<platform::WParam>{1, 0}));
    ASSERT_TRUE(config->waitFor(companions::WM_CONFIG_DEVICE_PRESENCE, 2, 5s));
    std::vector<std::pair<platform::WParam, platform::LParam>> presence;
    for (const auto& m : config->received(companions::WM_CONFIG_DEVICE_PRESENCE)) {
        presence.emplace_back(m.wParam, m.lParam);
    }
    // wParam tells attached from removed. One pair of notices for four events shows that the
    // repeats were not passed on.
    EXPECT_EQ(presence,
              (std::vector<std::pair<platform::WParam, platform::LParam>>{{1, 8}, {0, 8}}));
}

TEST_F(Dispatcher, ADisabledAgentOnlyFollowsTheKeys) {
    // Both slots hold working jobs, so the silence checked at the end comes from the disabled
    // agent and not from empty slots.
    Slot(0, 0).action = engine::ActionHoldKey;
    SetSteps(Slot(0, 0), {{kA, 0, 1}});
    Slot(0, 1).action = engine::ActionMacro;
    SetSteps(Slot(0, 1), {{kB, 0, 1}, {kB, 0, 0}});
    standIn->setPlugged(true);
    Start(/*agentDisabled=*/1);
    TakeOwnMessages();
    window->m_devicePlugged = 0;
    standIn->clearRequests();

    Event(0xD1);
    EXPECT_EQ(engine::TheAgentState().keyHeld[1].load(), 1u);
    Event(0xD0);
    Event(0xD0 | kRelease);
    EXPECT_EQ(window->m_holdKey, -1) << "no hold handed over";
    Event(0xF2);
    EXPECT_TRUE(TakeOwnMessages().empty()) << "no lighting of its own";

    Event(0xFFFE);
    // Unlike the enabled agent, which sets key mode 48 and posts itself a lighting message, the
    // disabled one sets light effect 0 and key mode 1 and posts nothing.
    EXPECT_EQ(Commands(), (std::vector<Command>{{device::CMD_GET_LIGHT_LEVEL, 0},
                                                {device::CMD_SET_LIGHT_EFFECT, 0},
                                                {device::CMD_SET_KEY_MODE, 1}}));
    EXPECT_TRUE(TakeOwnMessages().empty());
    // Nothing announces that a job did not run, so the worker is given some real time in which a
    // wrongly started one would show.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(platform::sim::keyEvents().empty());
    EXPECT_EQ(config->received(companions::WM_CONFIG_MACRO_STATE).size(), 0u);
}

}  // namespace
