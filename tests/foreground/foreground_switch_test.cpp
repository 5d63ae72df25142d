// Which profile the program in the foreground selects, and what a switch
// stores, reloads and tells the agent window and the companion programs.
#include "companions/foreground_switch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companions/companion_names.h"
#include "engine/agent_state.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "support/settings_registry.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using companion_standins::StandinWindow;
using settings_registry::Bytes;

constexpr std::uint32_t kApplyLighting = platform::msg::kUser + 1032;
constexpr std::uint32_t kMarker = platform::msg::kUser + 3000;
constexpr platform::ProcessId kProgramPid = 0x4D2;
// The name of profile 99, far beyond the four profiles in use. A mark written there shows which
// stored config was loaded without changing what any of the four is linked to.
constexpr std::size_t kLastProfileAt =
    settings_registry::kProfilesAt + 99 * settings_registry::kProfileBytes;
// Offsets within one profile record. The slot value name is at 520 and the linked program at 1040;
// another 520 bytes lead to the lock flag at 1560, and its four bytes to the lighting records at
// 1564.
constexpr std::size_t kLinkedAt = 1040;
constexpr std::size_t kLockAt = 1560;
constexpr std::size_t kLightsAt = 1564;

// Reads UTF-16 text up to a zero unit, or to the end of the bytes if there is none. An odd byte
// left at the end is ignored.
std::u16string TextAt(const Bytes& bytes, std::size_t at) {
    std::u16string text;
    for (std::size_t i = at; i + 1 < bytes.size(); i += 2) {
        char16_t unit = 0;
        // Copied instead of read through a cast pointer, because a byte buffer promises no
        // alignment for char16_t.
        std::memcpy(&unit, bytes.data() + i, 2);
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

// Link, Lock and PutU32 change only the byte image, so they have no effect until Install runs. The
// members are public because the captureless lambdas of the last test reach them through a plain
// ForegroundSwitch reference, which protected access would not allow.
class ForegroundSwitch : public ::testing::Test {
  public:
    // Two tests call this again for each of their cases, so it has to put back whatever an earlier
    // case could have changed here. The state object itself is kept; Install overwrites its
    // config.
    void SetUp() override {
        platform::sim::reset();
        // Forgets the program found by earlier polls. The table tests reuse one window and one
        // process id under different program names, so a remembered name would decide the next
        // case.
        foreground = {};
        config = settings_registry::ConfigImage(4);
        // Each profile's lighting record of each mode has its own colour.
        for (std::uint32_t p = 0; p < 4; ++p) {
            for (std::uint32_t m = 0; m < 3; ++m) {
                // The lighting records are 28 bytes apart and begin with the colour. Profile 2 in
                // mode 1 gets 0x100 * 2 + 1 = 0x201, so a colour tells both the profile and the
                // mode it came from.
                settings_registry::PutU32(
                    config, settings_registry::ProfileAt(p) + kLightsAt + m * 28, 0x100 * p + m);
            }
        }
    }

    void Link(std::uint32_t profile, std::u16string_view linked) {
        settings_registry::PutText(config, settings_registry::ProfileAt(profile) + kLinkedAt,
                                   linked);
    }
    void Lock(std::uint32_t profile) {
        settings_registry::PutU32(config, settings_registry::ProfileAt(profile) + kLockAt, 1);
    }

    // The config in memory and, unless without a key, in the registry as the
    // configuration program stores it: "config", and under each profile's
    // name the same config marked by the last profile's name, beside the
    // profile's slot table marked by its index.
    void Install(bool withKey = true) {
        // The image has the same layout as the config in the state, so a plain copy of its bytes
        // installs it.
        std::memcpy(&state->config, config.data(), config.size());
        if (!withKey) {
            return;
        }
        settings_registry::Store(u"config", config);
        for (std::uint32_t p = 0; p < 4; ++p) {
            const std::u16string digit(1, static_cast<char16_t>(u'0' + p));
            // Each profile gets its own copy, so the mark is not in the config in memory. For
            // profile 2 the value "name2" carries the mark "from name2", and "slots2" holds the
            // table image made with 3.
            Bytes named = config;
            settings_registry::PutText(named, kLastProfileAt, u"from name" + digit);
            settings_registry::Store(u"name" + digit, named);
            settings_registry::Store(
                u"slots" + digit, settings_registry::TableImage(static_cast<std::uint8_t>(p + 1)));
        }
    }

    // A program whose window is in front, among other processes.
    void Foreground(std::u16string exe) {
        // A match needs the whole chain: the front window, its process id, and that id in the
        // process list with the wanted name.
        platform::sim::setWindowProcess(program.handle(), kProgramPid);
        ASSERT_TRUE(platform::setForegroundWindow(program.handle()));
        platform::sim::setProcesses({{platform::sim::kCurrentProcessId, u"D73Hid.exe"},
                                     {0x10, u"explorer.exe"},
                                     {kProgramPid, std::move(exe)},
                                     {0x900, u"other.exe"}});
    }

    void Check() {
        companions::CheckForegroundProgram(*state, foreground,
                                           {agent.handle(), kApplyLighting, applied});
    }

    // What reached window: posts made before this call have arrived once
    // a marker posted now has.
    static std::vector<companion_standins::ReceivedMessage> Received(const StandinWindow& window,
                                                                     std::uint32_t message) {
        // Posted messages arrive in the order they were posted, so the marker comes after whatever
        // Check posted to this window. This lets a test expect no message at all without waiting
        // for a fixed time.
        EXPECT_TRUE(platform::postMessage(window.handle(), kMarker, 0, 0));
        EXPECT_TRUE(window.waitFor(kMarker, 1, 5s));
        return window.received(message);
    }

    Bytes config;
    std::unique_ptr<engine::AgentState> state = std::make_unique<engine::AgentState>();
    // Starts zeroed, so a colour of 0 after a poll means that no lighting record was copied.
    engine::ModeLightRecord applied{};
    // Carried from one Check to the next, which lets a later poll do without a new process
    // snapshot.
    companions::ForegroundProgram foreground;
    StandinWindow agent{u"", u"agent"};
    StandinWindow program{u"", u"program"};
    std::unique_ptr<StandinWindow> configProgram = companion_standins::StartConfigProgram();
};

TEST_F(ForegroundSwitch, TheFirstProfileLinkedToTheWholeNameIsSelected) {
    struct Case {
        const char* name;
        std::array<std::u16string_view, 4> links;
        std::uint32_t profileCount;
        std::optional<std::uint32_t> locked;
        std::uint32_t current;
        std::u16string foreground;
        std::uint32_t selected;
    };
    // Some rows turn on a single number. With a count of 3, index 3 is out of reach; with 250 it
    // is still found; with 0, profile 0 is still searched, so the current profile goes from 2 to
    // 0. A lock holds only when it is on the current profile: locking profile 1 does not keep the
    // switch from reaching it. For the empty link the current profile is 1, since a match would
    // have selected 0.
    const Case kCases[] = {
        {"OtherCase", {u"", u"game.exe", u"", u""}, 4, {}, 0, u"GAME.EXE", 1},
        {"LowerIndexOfTwoWins", {u"", u"", u"Game.exe", u"game.EXE"}, 4, {}, 0, u"game.exe", 2},
        {"NameWithoutExtension", {u"", u"game", u"", u""}, 4, {}, 0, u"game.exe", 0},
        {"FullPath", {u"", u"C:\\Games\\game.exe", u"", u""}, 4, {}, 0, u"game.exe", 0},
        {"LinkedToNoProfile", {u"", u"game.exe", u"", u""}, 4, {}, 0, u"notepad.exe", 0},
        {"EmptyLinkNeverMatches", {u"", u"", u"", u""}, 4, {}, 1, u"", 1},
        {"ProfileAtTheCount", {u"", u"", u"", u"game.exe"}, 3, {}, 0, u"game.exe", 0},
        {"CountAbove100", {u"", u"", u"", u"game.exe"}, 250, {}, 0, u"game.exe", 3},
        {"CountZeroKeepsTheFirstProfile", {u"game.exe", u"", u"", u""}, 0, {}, 2, u"game.exe", 0},
        {"CurrentProfileLocked", {u"", u"game.exe", u"", u""}, 4, 0, 0, u"game.exe", 0},
        {"OtherProfileLocked", {u"", u"game.exe", u"", u""}, 4, 1, 0, u"game.exe", 1},
        {"OnScreenDisplay", {u"", u"OSD.exe", u"", u""}, 4, {}, 0, u"osd.EXE", 0},
        {"AgentItself", {u"", u"D73Hid.exe", u"", u""}, 4, {}, 0, u"d73hid.exe", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The test framework runs SetUp once per test, not once per row.
        SetUp();
        for (std::uint32_t p = 0; p < 4; ++p) {
            Link(p, c.links[p]);
        }
        settings_registry::PutU32(config, 8, c.profileCount);
        if (c.locked) {
            Lock(*c.locked);
        }
        Install();
        // Changes the profile in memory only. The check below that nothing is stored without a
        // switch depends on this.
        ASSERT_TRUE(state->SetCurrentProfile(c.current));
        // Also drops the marker of the previous row, which would otherwise end the wait in
        // Received too early.
        agent.clear();
        Foreground(c.foreground);

        Check();
        EXPECT_EQ(state->CurrentProfile(), c.selected);
        // Derived from the row: 0 to 1 is a switch, while 1 to 1 must neither store a value nor
        // post a message.
        const bool switched = c.selected != c.current;
        const auto stored = settings_registry::ReadStored(u"currentprofile");
        EXPECT_EQ(stored.present, switched);
        if (switched) {
            EXPECT_TRUE(stored.data == settings_registry::Dword(c.selected));
        }
        EXPECT_EQ(Received(agent, kApplyLighting).size(), switched ? 1u : 0u);
    }
}

// The process snapshot names the program once while its window stays in
// front; each poll still decides by the links as they are then.
TEST_F(ForegroundSwitch, TheProgramIsNamedOnceWhileItsWindowStaysInFront) {
    Install();
    Foreground(u"game.exe");
    // No profile is linked yet, so both polls leave profile 0 current, and the second one reuses
    // the name found by the first.
    Check();
    Check();
    EXPECT_EQ(state->CurrentProfile(), 0u);
    EXPECT_EQ(platform::sim::processSnapshots(), 1u);

    Link(3, u"game.exe");  // linked meanwhile
    // Install brings the new link into memory. The next poll selects profile 3 although the
    // snapshot count stays at 1, so what is remembered is the program's name and not the decision.
    Install();
    Check();
    EXPECT_EQ(state->CurrentProfile(), 3u);
    EXPECT_EQ(platform::sim::processSnapshots(), 1u);

    // Another window in front, and one of the same process: named afresh.
    const StandinWindow other{u"", u"other"};
    Link(2, u"other.exe");
    Install();
    // Process 0x900 is other.exe in the list that Foreground set.
    platform::sim::setWindowProcess(other.handle(), 0x900);
    ASSERT_TRUE(platform::setForegroundWindow(other.handle()));
    Check();
    EXPECT_EQ(state->CurrentProfile(), 2u);
    EXPECT_EQ(platform::sim::processSnapshots(), 2u);
    // The window in front is the same but now belongs to the process of game.exe. The remembered
    // name no longer holds, so a third snapshot is taken and profile 3 comes back.
    platform::sim::setWindowProcess(other.handle(), kProgramPid);
    Check();
    EXPECT_EQ(state->CurrentProfile(), 3u);
    EXPECT_EQ(platform::sim::processSnapshots(), 3u);
}

TEST_F(ForegroundSwitch, SwitchStoresReloadsAndTellsEveryone) {
    settings_registry::PutU32(config, 4, 1);  // on-screen display enabled
    Link(2, u"game.exe");
    Install();
    // The reloaded config names another slot value: the slots come from the
    // name it gives, not the one the config in memory gave.
    Bytes named = config;
    settings_registry::PutText(named, kLastProfileAt, u"from name2");
    // The config in memory still says "slots2", whose table was made with 3. Finding the 0x77
    // table afterwards proves that the config was reloaded before the slots.
    settings_registry::PutText(named, settings_registry::ProfileAt(2) + 520, u"reloaded");
    // Replaces the value that Install stored under this name, so it has to come after Install.
    settings_registry::Store(u"name2", named);
    settings_registry::Store(u"reloaded", settings_registry::TableImage(0x77));
    // A mode other than 0 shows that the switch keeps the mode, stores it and picks the lighting
    // record by it.
    ASSERT_TRUE(state->SetCurrentMode(1));
    const auto osd = companion_standins::StartOsd();
    Foreground(u"game.exe");

    Check();
    EXPECT_EQ(state->CurrentProfile(), 2u);
    EXPECT_EQ(state->CurrentMode(), 1u);
    EXPECT_TRUE(settings_registry::ReadStored(u"currentprofile").data ==
                settings_registry::Dword(2));
    EXPECT_TRUE(settings_registry::ReadStored(u"currentmode").data == settings_registry::Dword(1));
    EXPECT_EQ(applied.colour, 0x201u) << "the new profile's record of the current mode";
    const Bytes reloaded = settings_registry::ConfigBytes(*state);
    EXPECT_EQ(TextAt(reloaded, kLastProfileAt), u"from name2");
    EXPECT_TRUE(settings_registry::SlotBytes(*state) == settings_registry::TableImage(0x77));

    const auto applies = Received(agent, kApplyLighting);
    ASSERT_EQ(applies.size(), 1u);
    EXPECT_EQ(applies[0].wParam, 1u);
    EXPECT_EQ(applies[0].lParam, 0);
    const auto notices = Received(*configProgram, companions::WM_CONFIG_PROFILE_CHANGED);
    ASSERT_EQ(notices.size(), 1u);
    // The notice carries the index of the new profile.
    EXPECT_EQ(notices[0].wParam, 2u);
    EXPECT_EQ(notices[0].lParam, 0);
    // WM_COPYDATA is sent and not posted, so it has arrived by the time Check returns and needs no
    // marker.
    const auto shown = osd->received(platform::msg::kCopyData);
    ASSERT_EQ(shown.size(), 1u);
    // The mode is shown counted from one, so mode 1 reads M2.
    EXPECT_EQ(TextAt(shown[0].copyData, 0), u" name2 | M2");
}

TEST_F(ForegroundSwitch, MissingProfileValuesLeaveTheTablesAsTheyWere) {
    Link(1, u"game.exe");
    Install(false);
    // With the key present the new profile index can be stored, while the lookups for name1 and
    // slots1 find nothing.
    settings_registry::Store(u"config", config);  // the key, without the profile's values
    // A fill that is neither zero nor one of the stored table images, so that clearing the slots
    // or loading others would show.
    state->WithKeySlots(
        [](engine::KeySlotTable& table) { std::memset(&table, 0x42, sizeof(table)); });
    const Bytes before = settings_registry::ConfigBytes(*state);
    const Bytes slotsBefore = settings_registry::SlotBytes(*state);
    Foreground(u"game.exe");

    Check();
    EXPECT_EQ(state->CurrentProfile(), 1u);
    EXPECT_TRUE(settings_registry::ReadStored(u"currentprofile").data ==
                settings_registry::Dword(1));
    EXPECT_TRUE(settings_registry::ConfigBytes(*state) == before);
    EXPECT_TRUE(settings_registry::SlotBytes(*state) == slotsBefore);
}

TEST_F(ForegroundSwitch, WithoutTheSettingsKeyTheSwitchHoldsInMemoryAndIsAnnounced) {
    settings_registry::PutU32(config, 4, 1);
    Link(3, u"game.exe");
    Install(false);
    const auto osd = companion_standins::StartOsd();
    Foreground(u"game.exe");

    Check();
    EXPECT_EQ(state->CurrentProfile(), 3u);
    // Opening fails because the key does not exist: Install(false) stored nothing, and the switch
    // did not create it.
    EXPECT_FALSE(platform::RegistryKey::open(engine::kSettingsKeyPath, platform::reg_access::kRead))
        << "nothing written";
    EXPECT_EQ(applied.colour, 0u) << "not updated";
    // The lighting request is posted even though the record it would apply was not copied.
    EXPECT_EQ(Received(agent, kApplyLighting).size(), 1u);
    const auto notices = Received(*configProgram, companions::WM_CONFIG_PROFILE_CHANGED);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, 3u);
    EXPECT_EQ(osd->received(platform::msg::kCopyData).size(), 1u);
}

TEST_F(ForegroundSwitch, WithoutAForegroundProcessNothingHappens) {
    struct Case {
        const char* name;
        void (*arrange)(ForegroundSwitch&);
    };
    const Case kCases[] = {
        {"NoForegroundWindow",
         [](ForegroundSwitch& t) {
             // The reset leaves no window in front but also clears the registry, so Install puts
             // the stored values back.
             platform::sim::reset();
             t.Install();
         }},
        {"ForegroundWindowGone",
         [](ForegroundSwitch&) {
             // The window is destroyed when the lambda returns, so the poll meets a front window
             // that no longer exists.
             const StandinWindow gone{u"", u"gone"};
             ASSERT_TRUE(platform::setForegroundWindow(gone.handle()));
         }},
        {"ProcessNotInTheSnapshot",
         [](ForegroundSwitch& t) { platform::sim::setWindowProcess(t.program.handle(), 0x777); }},
        {"SnapshotFailed", [](ForegroundSwitch&) { platform::sim::setProcesses({}); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The display is enabled and running, so its silence below comes from the missing switch
        // and not from the setting.
        settings_registry::PutU32(config, 4, 1);
        Link(1, u"game.exe");
        Install();
        agent.clear();
        configProgram->clear();
        const auto osd = companion_standins::StartOsd();
        Foreground(u"game.exe");
        // Runs after Foreground because each row breaks one link of a setup that would otherwise
        // select profile 1.
        c.arrange(*this);

        Check();
        EXPECT_EQ(state->CurrentProfile(), 0u);
        EXPECT_FALSE(settings_registry::ReadStored(u"currentprofile").present);
        EXPECT_TRUE(Received(agent, kApplyLighting).empty());
        EXPECT_TRUE(Received(*configProgram, companions::WM_CONFIG_PROFILE_CHANGED).empty());
        EXPECT_TRUE(osd->received(platform::msg::kCopyData).empty());
    }
}

}  // namespace
