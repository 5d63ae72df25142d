// Control messages into the agent window: what each answers, what reaches
// the keyboard, the registry and the companions, and what the window posts
// itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companions/companion_names.h"
#include "control/control_fixture.h"
#include "device/device_request.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using agent::WM_SELECT_MODE;
using control_test::Command;
using Requests = std::vector<Command>;
using Posts = std::vector<platform::WParam>;

constexpr std::uint8_t kA = 0x41;
// The value 0 says nothing about the kind: Commands() leaves out the index that carries it, so an
// effect of kind 2 would compare equal. Tests that mean "off" therefore also expect EffectsSent()
// to be {0}.
constexpr Command kEffectOff{device::CMD_SET_LIGHT_EFFECT, 0};
constexpr Command kStandAlone{device::CMD_SET_KEY_MODE, 1};
constexpr Command kAgentKeys{device::CMD_SET_KEY_MODE, 48};

class ControlMessages : public control_test::ControlFixture {};

// All rows share one window, so state carries over from row to row. The checks after the loop rely
// on this: the flag set by "stop repeat" must survive the rows behind it, and neither "uninstall"
// nor "query end session" may destroy the window.
TEST_F(ControlMessages, EachMessageGivesItsResultAndItsRequests) {
    Start();
    // Two different nonzero values, so that a swapped answer or the plain 0 of the other messages
    // cannot pass for a correct one.
    standIn->setLightLevel(2);
    standIn->setStatus(5);
    // A registered message gets its number at run time, so the table and the comparison in the
    // loop both take it from this variable.
    const std::uint32_t uninstall = platform::registerWindowMessage(u"QUORVEL_UNINSTALL_MESSAGE");
    struct Case {
        const char* name;
        std::uint32_t message;
        platform::WParam wParam;
        platform::LResult result;
        Requests commands;
    };
    // The config word travels unchanged, while the config byte keeps the low eight bits and moves
    // them to the high byte: 0x1AB becomes 0xAB, then 0xAB00.
    const Case cases[]{
        {"query recording", agent::WM_QUERY_RECORDING, 0, 0, {}},
        {"query light level",
         agent::WM_QUERY_LIGHT_LEVEL,
         0,
         2,
         {{device::CMD_GET_LIGHT_LEVEL, 0}}},
        {"query status", agent::WM_QUERY_DEVICE_STATUS, 0, 5, {{device::CMD_GET_STATUS, 0}}},
        {"config word", agent::WM_SET_CONFIG_WORD, 0x1234, 0, {{device::CMD_CONFIG_WORD, 0x1234}}},
        {"config byte", agent::WM_SET_CONFIG_BYTE, 0x1AB, 0, {{device::CMD_CONFIG_BYTE, 0xAB00}}},
        {"record key without a recording", agent::WM_SELECT_RECORD_KEY, 1, 0, {}},
        {"stop repeat", agent::WM_STOP_REPEAT, 0, 0, {}},
        {"uninstall", uninstall, 0, 0, {}},
        {"query end session", platform::msg::kQueryEndSession, 0, 1, {}},
        {"unknown", platform::msg::kUser + 999, 7, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        // The list of program starts is not reset between rows, so a row is judged by how far the
        // list grew, not by its length.
        const std::size_t startsBefore = platform::sim::programStarts().size();
        EXPECT_EQ(Send(c.message, c.wParam, 0), c.result);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_TRUE(TakeOwnMessages().empty());
        const auto starts = platform::sim::programStarts();
        if (c.message == uninstall) {
            // An assertion and not an expectation, because back() on an empty list would be
            // undefined.
            ASSERT_EQ(starts.size(), startsBefore + 1);
            EXPECT_NE(starts.back().path.find(u"QvlIcon.exe"), std::u16string::npos);
        } else {
            EXPECT_EQ(starts.size(), startsBefore);
        }
    }
    EXPECT_EQ(engine::TheAgentState().stopRepeat.load(), 1u);
    EXPECT_EQ(window->m_recordKey, -1);
    EXPECT_TRUE(platform::isWindow(Hwnd()));
}

// The row is the agentDisabled value the agent started with and the one it finds on reload.
// Staying switched off still sends the effect-off and stand-alone commands again.
TEST_F(ControlMessages, ReloadTakesTheSwitchOnOrOff) {
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
        Requests commands;
        Posts posts;
    };
    // The posted wParam tells the two ways of ending up switched on apart: 1 when the agent was
    // off before (1 -> 0), 0 when it was on already (0 -> 0). Ending switched off posts no
    // lighting message.
    const Case cases[]{
        {1, 0, {kAgentKeys}, {1}},
        {0, 0, {kAgentKeys}, {0}},
        {0, 1, {kEffectOff, kStandAlone}, {}},
        {1, 1, {kEffectOff, kStandAlone}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
        // GoogleTest calls SetUp() once before the test body and TearDown() once after it. Running
        // the pair by hand in this order gives the row a fresh fixture and leaves the last one for
        // GoogleTest to take down.
        TearDown();
        SetUp();
        Start(c.before);
        // Stored after Start(), so the running agent can learn of the new switch only through the
        // reload message.
        StoreConfig(c.after);
        Forget();
        EXPECT_EQ(Send(agent::WM_RELOAD_PROFILES), 0);
        EXPECT_EQ(engine::TheAgentState().config.agentDisabled, c.after);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(LightingPosts(), c.posts);
        if (c.after != 0) {
            EXPECT_EQ(EffectsSent(), std::vector<std::uint16_t>{0});
        }
        // Switching off must both end repetitions and ask for a held key to be let go; with the
        // agent on, the reload has to leave stopRepeat at 0.
        const std::uint32_t stopped = c.after != 0 ? 1 : 0;
        EXPECT_EQ(engine::TheAgentState().stopRepeat.load(), stopped);
        if (stopped != 0) {
            EXPECT_EQ(engine::TheAgentState().releaseHeldKey.load(), 1);
        }
    }
}

TEST_F(ControlMessages, ReloadShowsTheOsdOnlyForWParam1EvenWhenSwitchedOff) {
    struct Case {
        std::uint32_t disabled;
        platform::WParam wParam;
        bool shown;
    };
    // The wParam is compared with exactly 1, not tested for nonzero: 2 shows nothing although the
    // display is enabled in the stored config.
    for (const Case c :
         {Case{1, 1, true}, Case{0, 1, true}, Case{0, 0, false}, Case{0, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "disabled " << c.disabled << " wParam " << c.wParam);
        TearDown();
        SetUp();
        Start();
        StoreConfig(c.disabled, {}, 1);
        // The agent closes the display window when it ends.
        const auto osd = companion_standins::StartOsd();
        Send(agent::WM_RELOAD_PROFILES, c.wParam);
        EXPECT_EQ(osd->received(platform::msg::kCopyData).size(), c.shown ? 1u : 0u);
    }
}

// The message and the keyboard command count modes from 1, the agent state and the registry from
// 0: wParam 2 is stored as 1 and sent as 2.
TEST_F(ControlMessages, SelectModeSetsTheModeEverywhereOrDoesNothing) {
    struct Case {
        platform::WParam wParam;
        std::uint32_t disabled;
        std::uint32_t mode;
        Requests commands;
        Posts posts;
    };
    // Switched off, the mode still changes and reaches the keyboard, but no lighting is posted.
    // Selecting the mode that is already current sends its command again. 0 and 5 are outside the
    // range and leave mode 0 in place.
    const Case cases[]{
        {2, 0, 1, {{device::CMD_SET_MODE, 2}}, {0}},
        {3, 1, 2, {{device::CMD_SET_MODE, 3}}, {}},
        {1, 0, 0, {{device::CMD_SET_MODE, 1}}, {0}},
        {0, 0, 0, {}, {}},
        {5, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        TearDown();
        SetUp();
        Start(c.disabled);
        const auto osd = companion_standins::StartOsd();
        Forget();
        EXPECT_EQ(Send(WM_SELECT_MODE, c.wParam), 0);
        EXPECT_EQ(engine::TheAgentState().CurrentMode(), c.mode);
        EXPECT_EQ(StoredDword(u"currentmode"), c.mode);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(LightingPosts(), c.posts);
        EXPECT_TRUE(osd->received(platform::msg::kCopyData).empty()) << "no display here";
    }
}

TEST_F(ControlMessages, RecordingByMessageChoosesItsKeyOnceAndStoresTheMacro) {
    Start();
    EXPECT_EQ(Send(agent::WM_QUERY_RECORDING), 0);
    EXPECT_EQ(Send(agent::WM_SELECT_RECORD_KEY, 2), 0);
    EXPECT_EQ(window->m_recordKey, -1) << "no recording yet";

    // With wParam 4 this message controls recording instead of choosing a mode: lParam 0 starts
    // it, lParam 1 further down ends it and stores the macro.
    Send(WM_SELECT_MODE, 4, 0);
    EXPECT_NE(Send(agent::WM_QUERY_RECORDING), 0);
    Send(agent::WM_SELECT_RECORD_KEY, 6);
    EXPECT_EQ(window->m_recordKey, -1) << "no such key";
    Send(agent::WM_SELECT_RECORD_KEY, 2);
    EXPECT_EQ(window->m_recordKey, 2);
    // The first valid key wins. A later choice during the same recording is ignored, so the macro
    // cannot end up on key 3.
    Send(agent::WM_SELECT_RECORD_KEY, 3);
    EXPECT_EQ(window->m_recordKey, 2) << "the target stays";
    Type(kA);

    Send(WM_SELECT_MODE, 4, 1);
    EXPECT_EQ(Send(agent::WM_QUERY_RECORDING), 0);
    const engine::KeySlot stored = StoredSlot(0, 2);
    EXPECT_EQ(stored.action, engine::ActionMacro);
    std::vector<std::pair<int, int>> keySteps;
    for (const engine::MacroStep& step : stored.macro) {
        // Delay steps and entries with vk 0 are skipped, so the comparison covers just the press
        // (value 1) and the release (value 0) of the typed key.
        if (step.vk != engine::kStepDelay && step.vk != 0) {
            keySteps.emplace_back(step.vk, step.value);
        }
    }
    EXPECT_EQ(keySteps, (std::vector<std::pair<int, int>>{{kA, 1}, {kA, 0}}));
}

TEST_F(ControlMessages, ReopenBringsTheDeviceBackOrLeavesItClosed) {
    struct Case {
        bool keyboard;
        std::uint32_t disabled;
        Requests commands;
        Posts posts;
    };
    // Switched on, the lighting is posted even when the device could not be opened; switched off,
    // it is not posted in either case.
    const Case cases[]{
        {false, 0, {}, {0}},
        {false, 1, {}, {}},
        {true, 0, {kAgentKeys}, {0}},
        {true, 1, {kStandAlone}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keyboard " << c.keyboard << " disabled " << c.disabled);
        TearDown();
        SetUp();
        Start(c.disabled);
        // Set after Start(), so the window begins with whatever it opened then and has to drop
        // that handle. The handle count below shows this: 0 when opening fails, 1 and not 2 when
        // it succeeds.
        standIn->setOpenable(c.keyboard);
        Forget();
        EXPECT_EQ(Send(agent::WM_REOPEN_DEVICE), 0);
        EXPECT_EQ(driver->DeviceHandle() != platform::Handle::Null, c.keyboard);
        EXPECT_EQ(standIn->openHandles(), c.keyboard ? 1 : 0);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(LightingPosts(), c.posts);
        // The key map is looked up among the raw requests because Commands() does not list it: the
        // rows with a keyboard expect a single command there, yet a key map as well.
        bool keyMapSent = false;
        for (const auto& request : standIn->requests()) {
            keyMapSent = keyMapSent || request.code == driver_standin::kSetKeyMap;
        }
        EXPECT_EQ(keyMapSent, c.keyboard);
        // Without a device the queries answer 0.
        if (!c.keyboard) {
            standIn->setLightLevel(3);
            EXPECT_EQ(Send(agent::WM_QUERY_LIGHT_LEVEL), 0);
        }
    }
}

TEST_F(ControlMessages, CloseAndTheSessionsEndLeaveTheKeyboardOnItsOwn) {
    struct Case {
        const char* name;
        std::uint32_t message;
        platform::WParam wParam;
        bool destroyed;
    };
    // The wParam of the end-session message says whether the session really ends. With 0 the
    // shutdown was called off, so the window must live on, keep its device open and send nothing.
    const Case cases[]{
        {"close", platform::msg::kClose, 0, true},
        {"session ends", platform::msg::kEndSession, 1, true},
        {"session goes on", platform::msg::kEndSession, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start();
        // Taken before the message, because the window may be gone by the time it is checked.
        const platform::WindowHandle hwnd = Hwnd();
        Forget();
        EXPECT_EQ(Send(c.message, c.wParam), 0);
        EXPECT_EQ(platform::isWindow(hwnd), !c.destroyed);
        const Requests left = c.destroyed ? Requests{kEffectOff, kStandAlone} : Requests{};
        EXPECT_EQ(Commands(), left);
        EXPECT_EQ(EffectsSent(),
                  c.destroyed ? std::vector<std::uint16_t>{0} : std::vector<std::uint16_t>{});
        EXPECT_EQ(standIn->openHandles(), c.destroyed ? 0 : 1);
    }
}

TEST_F(ControlMessages, WriteProfileReportsProgressAndGivesTheKeysBack) {
    Slot(0, 0).action = engine::ActionMacro;
    SetSteps(Slot(0, 0), {{kA, 0, 1}, {kA, 0, 0}});
    struct Case {
        platform::WParam profile;
        std::uint32_t disabled;
        std::size_t progress;
        std::optional<Command> last;
    };
    // Profiles are counted from 0 here, so with one profile stored index 1 is already out of
    // range: no progress and no commands. A write that runs reports ten times, ending at 100.
    const Case cases[]{
        {0, 0, 10, kAgentKeys},
        {0, 1, 10, kStandAlone},
        {1, 0, 0, std::nullopt},  // only one profile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "profile " << c.profile << " disabled " << c.disabled);
        TearDown();
        SetUp();
        Slot(0, 0).action = engine::ActionMacro;
        SetSteps(Slot(0, 0), {{kA, 0, 1}, {kA, 0, 0}});
        Start(c.disabled);
        const auto config = companion_standins::StartConfigProgram();
        Forget();
        EXPECT_EQ(Send(agent::WM_WRITE_PROFILE_TO_DEVICE, c.profile), 0);
        std::vector<platform::WParam> progress;
        for (const auto& m : config->received(companions::WM_CONFIG_PROGRESS)) {
            progress.push_back(m.wParam);
            EXPECT_EQ(m.lParam, static_cast<platform::LParam>(c.profile));
        }
        ASSERT_EQ(progress.size(), c.progress);
        const auto commands = Commands();
        if (c.last) {
            EXPECT_EQ(progress.back(), 100u);
            ASSERT_FALSE(commands.empty());
            // The keyboard is put on its own before the write. Afterwards the switch decides: the
            // agent takes the keys back when it is on, and they stay with the keyboard when it is
            // off.
            EXPECT_EQ(commands.front(), kStandAlone);
            EXPECT_EQ(commands.back(), *c.last);
            EXPECT_EQ(standIn->storedModes().size(), 3u);
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
}

}  // namespace
