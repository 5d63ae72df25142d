// d73ctl's commands against an agent window on the simulation, run from a
// thread of their own as from another process, and against no agent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl_run.h"
#include "engine/agent_state.h"
#include "support/agent_window_fixture.h"
#include "support/settings_registry.h"
#include "tools/driver_standin/stand_in_driver.h"

namespace {

using d73ctl_test::Ctl;
using d73ctl_test::CtlBeside;
using d73ctl_test::CtlRun;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class D73ctlCommands : public agent_window_test::AgentWindowFixture {
  protected:
    // The process-wide state keeps the profile of the case before unless
    // the registry names one.
    void StartOnTheFirstProfile() {
        settings_registry::Store(u"currentprofile", settings_registry::Dword(0),
                                 platform::RegType::Dword);
        Start();
    }

    // The fixture's profile and a second one.
    void StartWithTwoProfiles() {
        StartOnTheFirstProfile();
        // Written after the start, so the agent was started without the second profile.
        settings_registry::Store(u"config", settings_registry::ConfigImage(2));
        settings_registry::Bytes slots(settings_registry::kTableBytes);
        // The second profile gets a copy of the first one's whole key table. Its keys must be
        // stored under "slots1", because a profile without stored keys is refused by
        // write-profile.
        std::memcpy(slots.data(), table.get(), slots.size());
        settings_registry::Store(u"slots1", slots);
    }

    bool KeyMapSent() const {
        for (const auto& request : standIn->requests()) {
            if (request.code == driver_standin::kSetKeyMap) {
                return true;
            }
        }
        return false;
    }
};

// In each row "before" prepares the running agent, the command runs, and "check" then looks at its
// effects. The text in "says" is a part of the output, not the whole of it.
TEST_F(D73ctlCommands, EachCommandReachesTheAgentWindow) {
    struct Case {
        std::vector<std::string> args;
        std::function<void()> before;
        const char* says;
        std::function<void(const CtlRun&)> check;
    };
    // A reference to the process-wide state, so the checks see the values after the command and
    // not a copy from before the loop.
    const engine::AgentState& state = engine::TheAgentState();
    const Case cases[] = {
        {{"mode", "2"},
         [] {},
         "mode selected",
         [&](const CtlRun&) {
             // Mode 2 on the command line is index 1 in the state and the registry, while the
             // keyboard is sent 2.
             EXPECT_EQ(state.CurrentMode(), 1u);
             EXPECT_EQ(StoredDword(u"currentmode"), 1u);
             EXPECT_EQ(Commands().back().value, 2u) << "mode number sent to the keyboard";
         }},
        {{"profile", "2"},
         [] {},
         "profile selected",
         [&](const CtlRun&) {
             EXPECT_EQ(state.CurrentProfile(), 1u);
             EXPECT_EQ(StoredDword(u"currentprofile"), 1u);
         }},
        {{"reload"},
         [] {
             // Written straight into the registry behind the agent's back, so the state can reach
             // mode index 2 only if the reload really reads it.
             settings_registry::Store(u"currentmode", settings_registry::Dword(2),
                                      platform::RegType::Dword);
         },
         "reloaded",
         [&](const CtlRun&) { EXPECT_EQ(state.CurrentMode(), 2u); }},
        {{"reopen"}, [] {}, "device reopened", [&](const CtlRun&) { EXPECT_TRUE(KeyMapSent()); }},
        {{"status"},
         [] {},
         "agent: running\ndevice: ",
         [&](const CtlRun& run) {
             EXPECT_TRUE(Contains(run.out, "profile: 1 (name0)\nmode: M1\nrecording: no\n")) << run;
         }},
        {{"stop"},
         [] {},
         "repetitions stopped",
         [&](const CtlRun&) { EXPECT_EQ(state.stopRepeat.load(), 1u); }},
        {{"disable"},
         [] {},
         "G-key assignments switched off and reloaded by the agent",
         [&](const CtlRun&) {
             EXPECT_EQ(state.config.agentDisabled, 1u);
             // Goes on from the disabled state the row has just produced: status must report it,
             // and enable must bring the agent's own switch back to 0, not just the stored one.
             const CtlRun status = CtlBeside({"status"});
             EXPECT_TRUE(Contains(status.out, "assignments: switched off")) << status;
             const CtlRun enabled = CtlBeside({"enable"});
             EXPECT_EQ(enabled.code, 0) << enabled;
             EXPECT_EQ(state.config.agentDisabled, 0u);
         }},
        {{"status", "--json"},
         [] {},
         "\"agent\": \"running\"",
         [&](const CtlRun& run) {
             const auto j = nlohmann::json::parse(run.out);
             EXPECT_EQ(j["profile"], 1);
             EXPECT_EQ(j["profile_name"], "name0");
             EXPECT_EQ(j["mode"], 1);
             EXPECT_EQ(j["enabled"], true);
             EXPECT_EQ(j["recording"], false);
         }},
        {{"quit"},
         [] {},
         "agent closed",
         [&](const CtlRun&) {
             // Looks the window up by its class name. Further rows follow, so the next TearDown()
             // has to cope with a window that is already closed.
             EXPECT_EQ(platform::findWindow(std::nullopt, u"QuorvelGamingDeviceD73Hid"),
                       platform::WindowHandle::None);
         }},
        {{"write-profile", "1"},
         [&] { Event(driver_standin::kKeyboardAttached); },
         "profile 1 written into the keyboard",
         [&](const CtlRun& run) {
             // The bar has 20 cells, so 50% fills ten of them. Both texts must be in the output,
             // which shows that progress is printed on the way and not just at the end.
             EXPECT_TRUE(Contains(run.out, "[##########..........]  50%")) << run;
             EXPECT_TRUE(Contains(run.out, "[####################] 100%")) << run;
             EXPECT_EQ(standIn->storedModes().size(), 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TearDown();
        SetUp();
        StartWithTwoProfiles();
        c.before();
        // Cleared after before(), so requests caused by the preparation, such as attaching the
        // keyboard, do not count as the command's own.
        standIn->clearRequests();
        TakeOwnMessages();
        const CtlRun run = CtlBeside(c.args);
        EXPECT_EQ(run.code, 0) << run;
        EXPECT_TRUE(Contains(run.out, c.says)) << run;
        c.check(run);
    }
}

// Start() is not called, so no agent window exists, although the fixture has been set up.
TEST_F(D73ctlCommands, WithoutAnAgentEachCommandFailsAndChangesNothing) {
    // With two profiles stored, "profile 2" is a valid request and can fail only for want of an
    // agent.
    settings_registry::Store(u"config", settings_registry::ConfigImage(2));
    settings_registry::Store(u"currentprofile", settings_registry::Dword(0),
                             platform::RegType::Dword);
    const std::vector<std::vector<std::string>> commands = {
        {"mode", "2"}, {"profile", "2"}, {"reload"}, {"reopen"}, {"write-profile", "1"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.code, 3) << run;
        EXPECT_EQ(run.err, "d73ctl: no agent is running in this session\n");
    }
    EXPECT_EQ(StoredDword(u"currentprofile"), 0u);
    // Status also ends with code 3, but its finding goes to the normal output instead of the error
    // output.
    const CtlRun status = Ctl({"status"});
    EXPECT_EQ(status.code, 3);
    EXPECT_EQ(status.out, "agent: not running\n");
}

TEST_F(D73ctlCommands, WriteProfileRefusesWhatTheKeyboardCannotTakeAndSendsNothing) {
    struct Case {
        const char* name;
        std::function<void()> before;
        const char* profile;
        const char* says;
    };
    // Each row leaves one obstacle. Profile 2 has stored keys, so just the keyboard is lacking; in
    // the other row the keyboard is attached, but the config is enlarged to three profiles while
    // keys are stored for the first two.
    const Case cases[] = {
        {"no keyboard attached", [] {}, "2", "the keyboard is not attached; nothing was written"},
        {"a profile without stored keys",
         [&] {
             Event(driver_standin::kKeyboardAttached);
             settings_registry::Store(u"config", settings_registry::ConfigImage(3));
         },
         "3", "profile 3 has no key assignments stored; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StartWithTwoProfiles();
        c.before();
        TakeOwnMessages();
        standIn->clearRequests();
        // Compared with the count before the command, so modes stored earlier do not matter.
        const std::size_t modesBefore = standIn->storedModes().size();
        const CtlRun run = CtlBeside({"write-profile", c.profile});
        EXPECT_EQ(run.code, 6) << run;
        EXPECT_TRUE(Contains(run.err, c.says)) << run;
        EXPECT_EQ(standIn->storedModes().size(), modesBefore);
        EXPECT_TRUE(Commands().empty()) << "nothing reached the keyboard";
        // The refusal itself contains "written", but on the error output; the normal output must
        // not claim success.
        EXPECT_FALSE(Contains(run.out, "written")) << run;
    }
}

// The message names the valid range, and the exit code 2 differs from the 6 of a refused write.
// The stored profile stays at index 0.
TEST_F(D73ctlCommands, ProfileOutsideTheTableIsRefusedBeforeAnythingIsWritten) {
    StartWithTwoProfiles();
    const CtlRun run = CtlBeside({"profile", "3"});
    EXPECT_EQ(run.code, 2) << run;
    EXPECT_TRUE(Contains(run.err, "there is no profile 3 (profiles 1 to 2)")) << run;
    EXPECT_EQ(StoredDword(u"currentprofile"), 0u);
}

TEST_F(D73ctlCommands, ImportReloadsTheAgentWhoseGKeyThenPlaysTheNewMacro) {
    Slot(0, 0).action = engine::ActionMacro;
    SetSteps(Slot(0, 0), {{'A', 0, 1}, {'A', 0, 0}});
    StartOnTheFirstProfile();
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(Ctl({"export"}).out);
    // Replaces one macro in a real export, so the rest of the file stays as d73ctl wrote it.
    j["profiles"][0]["keys"]["M1"]["G1"]["macro"] = nlohmann::ordered_json::parse(
        R"([{"key": "B", "down": true}, {"key": "B", "down": false}])");
    const auto file = d73ctl_test::TestFile("d73ctl_reload_test");
    // The stream is a temporary and closes at the end of the statement, so the text is complete on
    // disk before the import opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << j.dump(2);

    const CtlRun run = CtlBeside({"import", file.string()});
    // Removed before the checks, so a failing one cannot leave the file behind.
    std::filesystem::remove(file);
    EXPECT_EQ(run.code, 0) << run;
    EXPECT_TRUE(Contains(run.out, "reloaded by the agent")) << run;

    // Starts at 0, which differs from 'B', so the check also fails if the callback is not run.
    std::uint8_t first = 0;
    engine::TheAgentState().ReadKeySlots(
        [&](const engine::KeySlotTable& t) { first = t.slots[0][0].macro[0].vk; });
    EXPECT_EQ(first, 'B') << "the agent reloaded the new macro";
    platform::sim::clearKeyEvents();
    Event(0xD0);
    // The same key code with the top bit set is the release of G1.
    Event(0x800000D0);
    std::vector<std::uint8_t> played;
    for (const auto& key : platform::sim::keyEvents()) {
        played.push_back(key.vk);
    }
    // Two entries because the press and the release of B are separate key events; just the key
    // codes are compared.
    EXPECT_EQ(played, (std::vector<std::uint8_t>{'B', 'B'}));
}

}  // namespace
