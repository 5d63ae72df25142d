/*
 * Edits a configuration in memory and checks that its two halves stay in step: the profile records
 * in one fixed array, and the key tables in a map keyed by the value name that each record
 * carries. Edits return an error text, empty on success. Most tests start from the same three
 * profiles and look at names, value names, the current index, the set of tables or the exact bytes
 * changed. The rest cover the limits of 1 and 100 profiles and a configuration created from
 * nothing.
 */
#include "shipped/config/profile_edits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_diff.h"
#include "engine/text_field.h"
#include "shipped/config/settings_edits.h"

namespace {

using profile_formats::Configuration;

// Profiles A, B, C with tables "1", "2", "3" marked by their first byte,
// B current; A's unused lighting word carries a value to be kept.
Configuration ThreeProfiles() {
    Configuration c;
    c.config->profileCount = 0;
    const char16_t* names[] = {u"A", u"B", u"C"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        engine::ProfileRecord& p = c.config->profiles[i];
        engine::SetText(p.name, names[i]);
        // The value name is the key into the table map, so record and table must use the same
        // string.
        const std::u16string value(1, static_cast<char16_t>(u'1' + i));
        engine::SetText(p.slotValueName, value);
        auto table = std::make_unique<engine::KeySlotTable>();
        // Zeroing the table gives its bytes known values for the memcmp checks and makes action 0
        // the starting point. The marker in the first slot, 0x70 to 0x72, tells whose table it is.
        std::memset(table.get(), 0, sizeof *table);
        table->slots[0][0].keyIndex = static_cast<std::uint8_t>(0x70 + i);
        c.tables[value] = std::move(table);
    }
    c.config->profileCount = 3;
    c.config->profiles[0].modeLights[1].reserved1 = 0xABCD;
    engine::SetText(c.config->profiles[0].linkedProgram, u"game.exe");
    c.config->profiles[0].switchLock = 1;
    c.currentProfile = 1;
    return c;
}

struct Shape {
    std::vector<std::u16string> names;
    std::vector<std::u16string> slotValues;
    std::uint32_t current;
};

Shape ShapeOf(const Configuration& c) {
    // 999 stands for no current profile; it is beyond any index the 100 records allow, so it
    // cannot match an expected one.
    Shape s{{}, {}, c.currentProfile.value_or(999)};
    for (std::uint32_t i = 0; i < c.config->profileCount; ++i) {
        s.names.emplace_back(engine::TextView(c.config->profiles[i].name).view());
        s.slotValues.emplace_back(engine::TextView(c.config->profiles[i].slotValueName).view());
    }
    return s;
}

struct Case {
    const char* name;
    std::function<std::string(Configuration&)> edit;
    bool accepted;
    Shape shape;
};

TEST(ProfileEdits, ChangeTheTableAsAPlayerExpects) {
    // Current is an index, so deleting A moves it from 1 to 0 to stay on B, while deleting C
    // leaves it alone. Deleting B itself makes A current. Value names are not renumbered: after A
    // goes, B and C keep 2 and 3, and a new profile gets the unused 4.
    const Case cases[] = {
        {"add",
         [](Configuration& c) { return config_model::AddProfile(c, u"New"); },
         true,
         {{u"A", u"B", u"C", u"New"}, {u"1", u"2", u"3", u"4"}, 1}},
        {"duplicate",
         [](Configuration& c) { return config_model::DuplicateProfile(c, 0, u"A copy"); },
         true,
         {{u"A", u"B", u"C", u"A copy"}, {u"1", u"2", u"3", u"4"}, 1}},
        {"delete before the current",
         [](Configuration& c) { return config_model::DeleteProfile(c, 0); },
         true,
         {{u"B", u"C"}, {u"2", u"3"}, 0}},
        {"delete the current",
         [](Configuration& c) { return config_model::DeleteProfile(c, 1); },
         true,
         {{u"A", u"C"}, {u"1", u"3"}, 0}},
        {"delete after the current",
         [](Configuration& c) { return config_model::DeleteProfile(c, 2); },
         true,
         {{u"A", u"B"}, {u"1", u"2"}, 1}},
        {"delete a profile that is not there",
         [](Configuration& c) { return config_model::DeleteProfile(c, 3); },
         false,
         {{u"A", u"B", u"C"}, {u"1", u"2", u"3"}, 1}},
        {"rename",
         [](Configuration& c) { return config_model::RenameProfile(c, 2, u"Racing"); },
         true,
         {{u"A", u"B", u"Racing"}, {u"1", u"2", u"3"}, 1}},
        {"rename to nothing",
         [](Configuration& c) { return config_model::RenameProfile(c, 2, u""); },
         false,
         {{u"A", u"B", u"C"}, {u"1", u"2", u"3"}, 1}},
        {"a name longer than the record holds",
         [](Configuration& c) {
             // An overlong name is refused outright and the old one kept, whereas SetProgram
             // stores a cut path.
             return config_model::RenameProfile(c, 2, std::u16string(260, u'x'));
         },
         false,
         {{u"A", u"B", u"C"}, {u"1", u"2", u"3"}, 1}},
        {"select",
         [](Configuration& c) { return config_model::SelectProfile(c, 2); },
         true,
         {{u"A", u"B", u"C"}, {u"1", u"2", u"3"}, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration config = ThreeProfiles();
        // An empty error text means the edit was accepted.
        EXPECT_EQ(c.edit(config).empty(), c.accepted);
        const Shape shape = ShapeOf(config);
        EXPECT_EQ(shape.names, c.shape.names);
        EXPECT_EQ(shape.slotValues, c.shape.slotValues);
        EXPECT_EQ(shape.current, c.shape.current);
        // Every profile's table is there, and no other.
        EXPECT_EQ(config.tables.size(), shape.slotValues.size());
        for (const auto& value : shape.slotValues) {
            EXPECT_TRUE(config.tables.contains(value));
        }
        // Records past the used ones are empty, so nothing stale is stored.
        const engine::ProfileRecord empty{};
        // A delete moves the later records down, so the slot that was last has to be cleared.
        for (std::uint32_t i = config.config->profileCount; i < engine::kMaxProfiles; ++i) {
            EXPECT_EQ(std::memcmp(&config.config->profiles[i], &empty, sizeof empty), 0) << i;
        }
    }
}

TEST(ProfileEdits, ADeletedProfileTakesNothingOfTheOthersWithIt) {
    const Configuration before = ThreeProfiles();
    Configuration after = ThreeProfiles();
    ASSERT_EQ(config_model::DeleteProfile(after, 1), "");
    // Comparing whole records also covers the reserved lighting word set in the fixture.
    EXPECT_EQ(std::memcmp(&after.config->profiles[0], &before.config->profiles[0],
                          sizeof(engine::ProfileRecord)),
              0);
    EXPECT_EQ(std::memcmp(&after.config->profiles[1], &before.config->profiles[2],
                          sizeof(engine::ProfileRecord)),
              0);
    // C moved to index 1 but its table is still found under 3, with its own marker.
    EXPECT_EQ(after.tables.at(u"3")->slots[0][0].keyIndex, 0x72);
}

TEST(ProfileEdits, ADuplicateCarriesKeysLightingLinkAndLock) {
    Configuration c = ThreeProfiles();
    ASSERT_EQ(config_model::DuplicateProfile(c, 0, u"A copy"), "");
    const engine::ProfileRecord& from = c.config->profiles[0];
    const engine::ProfileRecord& copy = c.config->profiles[3];
    EXPECT_EQ(std::memcmp(&copy.linkedProgram, &from.linkedProgram, sizeof from.linkedProgram), 0);
    EXPECT_EQ(copy.switchLock, 1u);
    EXPECT_EQ(std::memcmp(&copy.modeLights, &from.modeLights, sizeof from.modeLights), 0);
    EXPECT_EQ(
        std::memcmp(c.tables.at(u"4").get(), c.tables.at(u"1").get(), sizeof(engine::KeySlotTable)),
        0);
    // The copy is a table of its own: editing it leaves the original.
    config_model::TableOf(c, 3).slots[0][0].action = engine::ActionMacro;
    // The fixture's tables are zeroed, so action 0 shows the edit reached only the copy. A shared
    // table would read ActionMacro here.
    EXPECT_EQ(c.tables.at(u"1")->slots[0][0].action, 0);
}

TEST(ProfileEdits, FromOneTo100Profiles) {
    Configuration c = ThreeProfiles();
    while (c.config->profileCount < engine::kMaxProfiles) {
        // Names may repeat; it is the value names that have to differ, which the count of 100
        // tables confirms.
        ASSERT_EQ(config_model::AddProfile(c, u"P"), "");
    }
    EXPECT_NE(config_model::AddProfile(c, u"P"), "");
    EXPECT_NE(config_model::DuplicateProfile(c, 0, u"P"), "");
    EXPECT_EQ(c.config->profileCount, 100u);
    EXPECT_EQ(c.tables.size(), 100u);
    while (c.config->profileCount > 1) {
        // Deletes from the end until one profile is left, which the next call must refuse to
        // remove.
        ASSERT_EQ(config_model::DeleteProfile(c, c.config->profileCount - 1), "");
    }
    EXPECT_NE(config_model::DeleteProfile(c, 0), "");
    EXPECT_EQ(c.config->profileCount, 1u);
}

TEST(ProfileEdits, LinkLockLightingAndSwitchesLeaveTheirBytes) {
    using Edit = std::function<std::string(Configuration&)>;
    // Offsets are 12 bytes of header, 1648 per profile, then the field: linked program at 1040,
    // lock at 1560, lighting at 1564 with 28 bytes per mode. Clearing game.exe writes one NUL over
    // the g and leaves the rest as a tail.
    const std::pair<Edit, byte_diff::Runs> cases[] = {
        {[](Configuration& c) { return config_model::SetLinkedProgram(c, 1, u"x"); },
         {{12 + 1648 + 1040, {'x'}}}},
        {[](Configuration& c) { return config_model::SetLinkedProgram(c, 0, u""); },
         {{12 + 1040, {0}}}},
        {[](Configuration& c) { return config_model::SetSwitchLock(c, 2, true); },
         {{12 + 2 * 1648 + 1560, {1}}}},
        {[](Configuration& c) {
             // 0xFF00FF00 cut to 24 bits is 0x0000FF00. Stored low byte first, only its second
             // byte is nonzero, hence the offset + 1.
             return config_model::SetLighting(c, 1, 2, {true, 2, 15, 0xFF00FF00, true});
         },
         // effect on, kind 2, speed cut to 10, colour cut to 24 bits, screen saver only
         {{12 + 1648 + 1564 + 2 * 28 + 1, {0xFF}},
          {12 + 1648 + 1564 + 2 * 28 + 12, {1}},
          {12 + 1648 + 1564 + 2 * 28 + 16, {1}},
          {12 + 1648 + 1564 + 2 * 28 + 20, {2}},
          {12 + 1648 + 1564 + 2 * 28 + 24, {10}}}},
        {[](Configuration& c) { return config_model::SetLighting(c, 3, 0, {}); }, {}},
        {[](Configuration& c) {
             // The stored word has the opposite sense: switching the agent off writes 1.
             config_model::SetAgentEnabled(c, false);
             return std::string();
         },
         {{0, {1}}}},
        {[](Configuration& c) {
             config_model::SetOsdEnabled(c, true);
             return std::string();
         },
         {{4, {1}}}},
    };
    for (const auto& [edit, bytes] : cases) {
        const Configuration before = ThreeProfiles();
        Configuration after = ThreeProfiles();
        // The error text is not looked at; the row for profile 3, which does not exist, is judged
        // by its empty list of changes.
        edit(after);
        EXPECT_EQ(byte_diff::Changed(*before.config, *after.config), bytes);
    }
}

}  // namespace

namespace {

TEST(ProfileEdits, NothingStoredYetGivesOneFreshProfile) {
    profile_formats::Configuration c;
    config_model::NewConfiguration(c);
    ASSERT_EQ(c.config->profileCount, 1u);
    EXPECT_EQ(engine::TextView(c.config->profiles[0].slotValueName).view(), u"1");
    EXPECT_EQ(c.config->profiles[0].modeLights[2].speedIndex, 6u);
    // In a fresh table a slot's key index equals its second subscript, whichever mode it belongs
    // to.
    EXPECT_EQ(c.tables.at(u"1")->slots[1][4].keyIndex, 4);
    EXPECT_EQ(config_model::AddProfile(c, u"Two"), "");
    EXPECT_EQ(engine::TextView(c.config->profiles[1].slotValueName).view(), u"2");
}

}  // namespace
