/*
 * Checks the texts that describe a key slot: a one-line summary of its assignment, a name for a
 * single macro step, and the list of shortcuts on offer. Summary cases start from a freshly reset
 * slot, change a few fields and compare the complete string. The step names and the shortcut list
 * are tied together, so a shortcut reads the same when chosen as when shown in a macro.
 */
#include "shipped/config/key_summary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/profile_loader.h"
#include "engine/text_field.h"

namespace {

using engine::KeySlot;

std::unique_ptr<KeySlot> Fresh() {
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    return std::make_unique<KeySlot>(table->slots[0][0]);
}

void Steps(KeySlot& s, std::size_t count) {
    // Even steps are presses and odd ones releases. No end step is written: the count relies on
    // the reset slot being empty behind the last step, so a slot with longer contents would report
    // too many.
    for (std::size_t i = 0; i < count; ++i) {
        s.macro[i] = {0x41, 0, static_cast<std::uint16_t>(i % 2 == 0 ? 1 : 0)};
    }
}

struct Case {
    std::function<void(KeySlot&)> setup;
    std::u16string summary;
};

TEST(KeySummary, OneLinePerAssignment) {
    // An unknown action such as 0x39 reads as nothing assigned, and an unknown play mode as never
    // played, so odd stored values still give a usable line.
    const Case cases[] = {
        {[](KeySlot&) {}, u"Nothing"},
        {[](KeySlot& s) { s.action = 0x39; }, u"Nothing"},
        {[](KeySlot& s) { s.action = engine::ActionMacro; }, u"Macro, empty"},
        {[](KeySlot& s) {
             s.action = engine::ActionMacro;
             Steps(s, 12);
             s.playMode = engine::PlayWhileHeld;
         },
         u"Macro, 12 steps, while held"},
        {[](KeySlot& s) {
             s.action = engine::ActionMacro;
             // A single step takes the singular, and the untouched play mode of a reset slot reads
             // as once.
             Steps(s, 1);
         },
         u"Macro, 1 step, once"},
        {[](KeySlot& s) {
             s.action = engine::ActionMacro;
             // Fills the array to its last entry, so no end step remains and counting has to stop
             // at the bound.
             Steps(s, engine::kMacroSteps);
             s.playMode = engine::PlayRepeatCount;
             s.repeatCount = 3;
         },
         u"Macro, 1360 steps, 3 times"},
        {[](KeySlot& s) {
             s.action = engine::ActionMacro;
             Steps(s, 2);
             s.playMode = engine::PlayToggle;
         },
         u"Macro, 2 steps, until pressed again"},
        {[](KeySlot& s) {
             s.action = engine::ActionMacro;
             Steps(s, 2);
             s.playMode = 7;
         },
         u"Macro, 2 steps, never played"},
        {[](KeySlot& s) {
             s.action = engine::ActionHoldKey;
             // The held key is the vk of the first step. With an end step there, as after a reset,
             // no key has been chosen.
             s.macro[0] = {0xA2, 0, 1};
         },
         u"Hold Left Ctrl"},
        {[](KeySlot& s) {
             s.action = engine::ActionHoldKey;
             s.macro[0] = {0x74, 0, 1};
         },
         u"Hold F5"},
        {[](KeySlot& s) { s.action = engine::ActionHoldKey; }, u"Hold, no key chosen"},
        {[](KeySlot& s) {
             s.action = engine::ActionLaunch;
             engine::SetText(s.programPath, u"notepad.exe");
         },
         u"Open notepad.exe"},
        {[](KeySlot& s) { s.action = engine::ActionLaunch; }, u"Open, nothing chosen"},
    };
    for (const Case& c : cases) {
        auto slot = Fresh();
        c.setup(*slot);
        EXPECT_EQ(config_model::KeySummary(*slot), c.summary);
    }
}

TEST(KeySummary, StepsByName) {
    // Only value 1 reads as down; 0 and 2 both read as up. A key without a name falls back to its
    // code in hex, and a shortcut that plays nothing still shows its number.
    const std::pair<engine::MacroStep, std::u16string> cases[] = {
        {{0x41, 0, 1}, u"A down"},
        {{0xA0, 0, 0}, u"Left Shift up"},
        {{0xA5, 0, 2}, u"Right Alt up"},
        {{255, 0, 50}, u"Delay 50 ms"},
        {{194, 0, 0}, u"Copy"},
        {{196, 0, 0}, u"Select all"},
        {{201, 0, 0}, u"Shortcut 201 (does nothing)"},
        {{0xE8, 0, 1}, u"Key 0xE8 down"},
    };
    for (const auto& [step, text] : cases) {
        EXPECT_EQ(config_model::StepText(step), text);
    }
}

// Codes 201..207 play nothing and are not offered.
TEST(KeySummary, ShortcutsOfferedByName) {
    const std::vector<std::pair<unsigned, std::u16string>> expected = {
        {193, u"Cut"},           {194, u"Copy"},
        {195, u"Paste"},         {196, u"Select all"},
        {197, u"Find"},          {198, u"New"},
        {199, u"Print"},         {200, u"Save"},
        {208, u"Close window"},  {209, u"Lock workstation"},
        {210, u"Open explorer"}, {211, u"Run dialog"},
        {212, u"Show desktop"},
    };
    std::vector<std::pair<unsigned, std::u16string>> offered;
    for (const auto& choice : config_model::ShortcutChoices()) {
        offered.emplace_back(choice.code, choice.name);
        // Building a step from the offered code must give the offered name back.
        EXPECT_EQ(config_model::StepText({choice.code, 0, 0}), choice.name);
    }
    // Compares whole lists, so the order of the choices matters too.
    EXPECT_EQ(offered, expected);
}

}  // namespace
