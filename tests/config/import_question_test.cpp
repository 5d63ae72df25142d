/*
 * Checks the question put to the user before an imported configuration replaces the one the window
 * holds. The tests build a held configuration with two profiles, deep-copy it, edit the copy and
 * pass both to ImportQuestion. It returns the text, or nullopt when the two do not differ. For the
 * most part only the bulleted lines are compared, one per change; a single test pins the full
 * wording, and another the point where further changes are merely counted.
 */
#include "shipped/config/import_question.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/text_field.h"
#include "shipped/config/key_edits.h"
#include "shipped/config/profile_edits.h"
#include "shipped/config/settings_edits.h"

namespace {

using profile_formats::Configuration;

// What the window holds: "Game" (current) and "Work".
Configuration Held() {
    Configuration c;
    config_model::NewConfiguration(c);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(config_model::RenameProfile(c, 0, u"Game"), "");
    EXPECT_EQ(config_model::AddProfile(c, u"Work"), "");
    // Off here so that the case which turns it on makes a real change.
    config_model::SetOsdEnabled(c, false);
    // Set explicitly, so that profile index 1 and mode index 2 in a later case are sure to differ.
    c.currentProfile = 0;
    c.currentMode = 0;
    return c;
}

// A deep copy: the block is copied by value and each table gets its own allocation, so editing the
// copy leaves the held configuration as it was.
Configuration Copy(const Configuration& c) {
    Configuration copy;
    *copy.config = *c.config;
    copy.currentProfile = c.currentProfile;
    copy.currentMode = c.currentMode;
    for (const auto& [name, table] : c.tables) {
        copy.tables[name] = std::make_unique<engine::KeySlotTable>(*table);
    }
    return copy;
}

// The listed lines of a question, without their bullets.
std::vector<std::u16string> Listed(const std::u16string& question) {
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    while (at < question.size()) {
        std::size_t end = question.find(u'\n', at);
        // The last line may have no newline and then ends with the text; at moves past the size
        // and the loop stops.
        end = end == std::u16string::npos ? question.size() : end;
        const std::u16string line = question.substr(at, end - at);
        if (line.starts_with(u"\u2022 ")) {
            // The bullet and the space after it are one UTF-16 unit each, so two units are
            // dropped.
            lines.push_back(line.substr(2));
        }
        at = end + 1;
    }
    return lines;
}

// Gives the slot one step and the macro action. A failed ASSERT leaves only this function, so a
// caller that must stop has to check for it.
void MakeMacro(engine::KeySlot& slot) {
    ASSERT_TRUE(config_model::InsertStep(slot, 0, {0x41, 0, 1}));
    config_model::SetAction(slot, engine::ActionMacro);
}

TEST(ImportQuestion, ListsEachChangeAgainstWhatTheWindowHolds) {
    // Indexes in the edits count from 0 and the listed names from 1: slots[1][2] in table 1 is M2
    // G3 of profile 2.
    const struct {
        const char* what;
        std::function<void(Configuration&)> edit;
        std::vector<std::u16string> listed;
    } cases[] = {
        {"a profile added",
         [](Configuration& c) { ASSERT_EQ(config_model::AddProfile(c, u"Race"), ""); },
         {u"profile 3 \"Race\": added"}},
        {"a profile removed",
         [](Configuration& c) { ASSERT_EQ(config_model::DeleteProfile(c, 1), ""); },
         {u"profile 2 \"Work\": removed"}},
        {"a profile renamed",
         [](Configuration& c) { ASSERT_EQ(config_model::RenameProfile(c, 1, u"B\u00fcro"), ""); },
         {u"profile 2 \"B\u00fcro\": renamed from \"Work\""}},
        {"a G-key given a macro in M2",
         [](Configuration& c) { MakeMacro(config_model::TableOf(c, 1).slots[1][2]); },
         {u"profile 2 \"Work\" M2 G3: assignment added"}},
        {"a G-key's macro changed",
         [](Configuration& c) { config_model::TableOf(c, 0).slots[0][0].postDelay = 5; },
         {u"profile 1 \"Game\" M1 G1: changed"}},
        {"lighting",
         [](Configuration& c) {
             // Read, flipped and written back, so only effectOn differs whatever its starting
             // value. The edit touches the third mode, but the listed line names just the profile.
             config_model::Lighting light = config_model::LightingOf(c, 0, 2);
             light.effectOn = !light.effectOn;
             ASSERT_EQ(config_model::SetLighting(c, 0, 2, light), "");
         },
         {u"profile 1 \"Game\": lighting changed"}},
        {"the switches",
         [](Configuration& c) {
             config_model::SetAgentEnabled(c, false);
             config_model::SetOsdEnabled(c, true);
         },
         {u"the agent will be switched off", u"profile and mode changes will be shown on screen"}},
        {"the current profile and mode",
         [](Configuration& c) {
             c.currentProfile = 1;
             c.currentMode = 2;
         },
         {u"the current profile will be profile 2 \"Work\"", u"the current mode will be M3"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Built anew for each case, so edits do not add up.
        const Configuration held = Held();
        Configuration imported = Copy(held);
        test.edit(imported);
        const auto question = config_model::ImportQuestion(held, imported);
        // Has to stop the test on nullopt, since the next line dereferences the question.
        ASSERT_TRUE(question);
        EXPECT_EQ(Listed(*question), test.listed);
    }
}

TEST(ImportQuestion, AFileThatChangesNothingAsksNothing) {
    const Configuration held = Held();
    // Also shows that Copy itself adds no difference, so the lines listed in other tests come from
    // their edits alone.
    EXPECT_EQ(config_model::ImportQuestion(held, Copy(held)), std::nullopt);
}

TEST(ImportQuestion, SaysWhatOkAndCancelDo) {
    const Configuration held = Held();
    Configuration imported = Copy(held);
    ASSERT_EQ(config_model::RenameProfile(imported, 0, u"Race"), "");
    // The profile goes by its new name, with the old one after it. The opening and closing
    // sentences carry no bullet, which is why Listed skips them.
    EXPECT_EQ(config_model::ImportQuestion(held, imported),
              u"Importing this file changes what the window holds:\n\n"
              u"\u2022 profile 1 \"Race\": renamed from \"Game\"\n\n"
              u"OK imports it as unsaved changes (Save stores them); Cancel leaves "
              u"everything as it is.");
}

TEST(ImportQuestion, ListsTheFirstChangesAndCountsTheRest) {
    const Configuration held = Held();
    Configuration imported = Copy(held);
    // 3 modes x 6 keys in each of two profiles: 36 changes.
    for (std::uint32_t p = 0; p < 2; ++p) {
        for (auto& mode : config_model::TableOf(imported, p).slots) {
            for (engine::KeySlot& slot : mode) {
                ASSERT_NO_FATAL_FAILURE(MakeMacro(slot));
            }
        }
    }
    const auto question = config_model::ImportQuestion(held, imported);
    ASSERT_TRUE(question);
    const std::vector<std::u16string> listed = Listed(*question);
    // The extra line is the closing count. With 36 changes and 16 left over, 20 are listed in
    // full, giving 21 lines.
    ASSERT_EQ(listed.size(), config_model::kListedImportChanges + 1);
    EXPECT_EQ(listed.front(), u"profile 1 \"Game\" M1 G1: assignment added");
    EXPECT_EQ(listed.back(), u"and 16 more changes");
}

}  // namespace
