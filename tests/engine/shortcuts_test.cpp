// The built-in shortcuts: four key events 50 ms apart and nothing after
// the last; 201..207 do nothing; 209 locks the workstation.
#include <gtest/gtest.h>

#include <optional>

#include <cstdint>
#include <string>

#include "engine/basic_function.h"
#include "engine/executor.h"
#include "platform/sim/sim_control.h"
#include "slot_builder.h"
#include "support/key_transcript.h"

namespace {

using engine::CBasicFunction;

// Runs each key combination in the table twice, once directly through its function pointer and
// once as a one-step macro through PlayKeySlot, and compares the recorded events with the text
// that Chord builds from the same row. The last two tests play codes that have no row there. The
// fixture resets the simulated platform and sets up virtual time before each test, since the
// expected text includes the pauses.
struct ShortcutCase {
    std::uint8_t code;
    void (*operation)();
    const char* modifier;  // as the transcript writes it
    const char* key;
};

constexpr ShortcutCase kShortcuts[] = {
    {193, &CBasicFunction::Cut, "ctrl", "x"},
    {194, &CBasicFunction::Copy, "ctrl", "c"},
    {195, &CBasicFunction::Paste, "ctrl", "v"},
    {196, &CBasicFunction::SelectAll, "ctrl", "a"},
    {197, &CBasicFunction::Find, "ctrl", "f"},
    {198, &CBasicFunction::New, "ctrl", "n"},
    {199, &CBasicFunction::Print, "ctrl", "p"},
    {200, &CBasicFunction::Save, "ctrl", "s"},
    {208, &CBasicFunction::CloseWindow, "lalt", "f4"},
    {210, &CBasicFunction::OpenExplorer, "lwin ext", "e"},
    {211, &CBasicFunction::RunDialog, "lwin ext", "r"},
    {212, &CBasicFunction::ShowDesktop, "lwin ext", "d"},
};

// A word after the space in the modifier goes behind the direction, not behind the name: "lwin
// ext" with "e" gives "lwin down ext", "e down", "e up", "lwin up ext". A modifier without a space
// gets no such suffix.
std::string Chord(const ShortcutCase& c) {
    const std::string modifier = c.modifier;
    const auto space = modifier.find(' ');
    const std::string name = modifier.substr(0, space);
    const std::string flag = space == std::string::npos ? "" : modifier.substr(space);
    return name + " down" + flag + "\n+50ms " + c.key + " down\n+50ms " + c.key + " up\n+50ms " +
           name + " up" + flag + "\n";
}

class Shortcuts : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        virtualTime.emplace();
    }
    // Optional so that SetUp can create it after the platform reset instead of together with the
    // fixture.
    std::optional<test_support::VirtualTime> virtualTime;
};

TEST_F(Shortcuts, EachOperationIsFourEventsAndStopsAtTheLast) {
    for (const ShortcutCase& c : kShortcuts) {
        platform::sim::clearKeyEvents();
        platform::sim::recordSleeps();
        c.operation();
        EXPECT_KEYS(platform::sim::keyEvents(), Chord(c)) << "code " << int{c.code};
        // One pause between each two events, none after the last.
        EXPECT_EQ(platform::sim::sleepLog().askedMs.size(), 3u) << "code " << int{c.code};
    }
}

// As macro steps; the step's value is not looked at.
TEST_F(Shortcuts, MacroStepsRunTheSameSequences) {
    for (const ShortcutCase& c : kShortcuts) {
        platform::sim::clearKeyEvents();
        // The builder takes the mode first and PlayKeySlot takes the key first, so (0, 1) here and
        // (1, 0) below name the same slot.
        auto state = engine_test::StateWithSlot(0, 1, {{c.code, 7}}, 0);
        EXPECT_EQ(engine::PlayKeySlot(*state, 1, 0), 1);
        EXPECT_KEYS(platform::sim::keyEvents(), Chord(c)) << "code " << int{c.code};
    }
}

TEST_F(Shortcuts, CodesWithoutAnOperationDoNothing) {
    auto state = engine_test::StateWithSlot(
        1, 0, {{201, 1}, {202, 1}, {203, 0}, {204, 1}, {205, 1}, {206, 1}, {207, 1}}, 0);
    platform::sim::recordSleeps();
    EXPECT_EQ(engine::PlayKeySlot(*state, 0, 1), 1);
    EXPECT_TRUE(platform::sim::sleepLog().askedMs.empty());
    EXPECT_TRUE(platform::sim::keyEvents().empty());
    EXPECT_EQ(platform::sim::workstationLocks(), 0);
}

TEST_F(Shortcuts, LockWorkStationLocksWithoutKeysOrPrograms) {
    // The A step behind the lock shows that the macro goes on after 209.
    auto state = engine_test::StateWithSlot(2, 4, {{209, 1}, {'A', 1}}, 0);
    EXPECT_EQ(engine::PlayKeySlot(*state, 4, 2), 1);
    EXPECT_EQ(platform::sim::workstationLocks(), 1);
    EXPECT_KEYS(platform::sim::keyEvents(), "a down");
    EXPECT_TRUE(platform::sim::programStarts().empty());
}

}  // namespace
