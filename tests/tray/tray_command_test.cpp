// The tray's commands against the agent window on the simulation, sent from
// a thread of their own as from the tray's process, and the settings they
// store.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "engine/agent_state.h"
#include "engine/config_block.h"
#include "shipped/tray/agent_link.h"
#include "shipped/tray/tray_settings.h"
#include "support/agent_window_fixture.h"
#include "support/settings_registry.h"

namespace {

using settings_registry::Dword;
using settings_registry::ReadStored;
using settings_registry::Store;

// On a thread of its own while this thread handles the agent window's
// messages.
template <class Work>
auto Beside(Work work) {
    // The async policy is required: a deferred task would never report ready here, and the loop
    // below would not end.
    auto result = std::async(std::launch::async, work);
    // Waits at most 1 ms between rounds, so a message the work is waiting on is handled soon.
    // get() afterwards hands on the result, or an exception thrown by the work.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        platform::Message m;
        while (platform::peekMessage(m)) {
            platform::dispatchMessage(m);
        }
    }
    return result.get();
}

// A missing or too short value also reads as 0, so an expected 0 proves something only where the
// test has stored the value before.
std::uint32_t StoredWord(std::u16string_view name, std::size_t at = 0) {
    const auto stored = ReadStored(name);
    std::uint32_t word = 0;
    if (stored.present && stored.data.size() >= at + 4) {
        std::memcpy(&word, stored.data.data() + at, 4);
    }
    return word;
}

class TrayCommands : public agent_window_test::AgentWindowFixture {
  protected:
    // The current profile is stored before Start, the configuration and the table after it, so the
    // agent cannot have read those two while starting. "slots1" is the name ConfigImage gives the
    // slot value of profile 1, the one the tests select.
    void StartWithTwoProfiles(std::uint32_t agentDisabled = 0) {
        Store(u"currentprofile", Dword(0), platform::RegType::Dword);
        Start(agentDisabled);
        settings_registry::Bytes config = settings_registry::ConfigImage(2);
        // Word 0 of the configuration is the switch, 1 meaning off; the tests read it back with
        // StoredWord(u"config").
        settings_registry::PutU32(config, 0, agentDisabled);
        Store(u"config", config);
        Store(u"slots1", settings_registry::TableImage(0));
    }
};

TEST_F(TrayCommands, ModeAndProfileReachTheAgent) {
    StartWithTwoProfiles();
    ASSERT_TRUE(Beside([] { return tray::SelectMode(1); }));
    EXPECT_EQ(engine::TheAgentState().CurrentMode(), 1u);
    EXPECT_EQ(StoredWord(u"currentmode"), 1u);

    ASSERT_TRUE(Beside([] { return tray::SelectProfile(1); }));
    EXPECT_EQ(engine::TheAgentState().CurrentProfile(), 1u);

    // The view is read from the stored settings, so this checks what the commands left there and
    // not just the running agent's state.
    const auto view = tray::ReadStoredView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->profiles, (std::vector<std::u16string>{u"name0", u"name1"}));
    EXPECT_EQ(view->currentProfile, 1u);
    EXPECT_EQ(view->currentMode, 1u);
}

TEST_F(TrayCommands, SwitchingOffAndOnStoresTheSwitchAndTheAgentTakesItOn) {
    StartWithTwoProfiles();
    // A whole-configuration copy under the current profile's name, which
    // the agent loads over "config".
    Store(u"name0", settings_registry::ConfigImage(2));

    ASSERT_TRUE(Beside([] { return tray::SwitchAgent(false); }));
    EXPECT_EQ(StoredWord(u"config"), 1u);
    // The copy has to change along with "config": the agent loads it over "config", and an old
    // value there would undo the switch.
    EXPECT_EQ(StoredWord(u"name0"), 1u);
    EXPECT_NE(engine::TheAgentState().config.agentDisabled, 0u);
    EXPECT_TRUE(tray::ReadStoredView()->disabled);

    ASSERT_TRUE(Beside([] { return tray::SwitchAgent(true); }));
    EXPECT_EQ(StoredWord(u"config"), 0u);
    EXPECT_EQ(StoredWord(u"name0"), 0u);
    EXPECT_EQ(engine::TheAgentState().config.agentDisabled, 0u);
}

TEST_F(TrayCommands, NoAgentNoCommandAndNothingStored) {
    StartWithTwoProfiles();
    // With the window gone there is nobody to take a command, so each one must report failure.
    window->DestroyWindow();
    EXPECT_FALSE(Beside([] { return tray::SelectMode(2); }));
    EXPECT_FALSE(Beside([] { return tray::SwitchAgent(false); }));
    EXPECT_FALSE(Beside([] { return tray::SelectProfile(1); }));
    // Both values were stored as 0 by StartWithTwoProfiles, so a command that stored its setting
    // in spite of failing would show as 1.
    EXPECT_EQ(StoredWord(u"config"), 0u);
    EXPECT_EQ(StoredWord(u"currentprofile"), 0u);
}

TEST_F(TrayCommands, HidingTheIconIsStoredWhereTheAgentLooks) {
    EXPECT_FALSE(tray::TrayHidden());
    ASSERT_TRUE(tray::StoreTrayHidden(true));
    EXPECT_TRUE(tray::TrayHidden());
    // Storing false has to read back as false too: a check for the mere presence of the value
    // would fail here.
    ASSERT_TRUE(tray::StoreTrayHidden(false));
    EXPECT_FALSE(tray::TrayHidden());
}

TEST_F(TrayCommands, AConfigurationOfAnotherSizeIsNoneToShowOrSwitch) {
    // The value exists but has 100 bytes instead of kConfigBytes, so its size is what gets it
    // refused, not its absence.
    Store(u"config", settings_registry::Bytes(100));
    EXPECT_FALSE(tray::ReadStoredView());
    EXPECT_FALSE(tray::StoreAgentDisabled(true));
}

}  // namespace
