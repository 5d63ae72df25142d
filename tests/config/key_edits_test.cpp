/*
 * Applies edits to a key slot and compares the whole record, byte by byte, with a copy taken
 * beforehand, so a stray write fails as surely as a wrong value. Steps run from index 0 to the
 * first end step; the program, play and delay fields lie behind the macro array. A table of cases
 * drives the byte comparison, and further tests cover the step editor's fields, a full macro, an
 * overlong program path and recorded key events. Slots come from the engine's own reset, so the
 * expected bytes depend on its defaults.
 */
#include "shipped/config/key_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "byte_diff.h"
#include "engine/profile_loader.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"

namespace {

using engine::KeySlot;
using engine::MacroStep;

// The three values are vk, reserved and value. For a key, value 1 is a press and 0 a release; with
// vk 255 it is a time in milliseconds.
constexpr MacroStep kADown{0x41, 0, 1};
constexpr MacroStep kAUp{0x41, 0, 0};
constexpr MacroStep kShiftDown{0x10, 0, 1};
constexpr MacroStep kDelay300{255, 0, 300};

// A reset slot of key 0 holding "A down, A up" and, past its end, a stale
// step the agent ignores and an edit must not bring back.
std::unique_ptr<KeySlot> TwoSteps() {
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    auto slot = std::make_unique<KeySlot>(table->slots[0][0]);
    slot->action = engine::ActionMacro;
    slot->macro[0] = kADown;
    slot->macro[1] = kAUp;
    // Index 2 keeps the reset's end step, so the macro counts two steps. An insert moves the end
    // to index 3, right onto this stale step, and has to zero it there or 0x42 would become a live
    // step.
    slot->macro[3] = {0x42, 0, 1};
    return slot;
}

struct Case {
    const char* name;
    std::function<bool(KeySlot&)> edit;
    bool accepted;
    // The action is byte 1 and the steps start at byte 2, four bytes each: vk, reserved, then
    // value with its low byte first. Step 2 therefore starts at 2 + 2 * 4 = 10. A byte rewritten
    // with the value it already had is not listed.
    byte_diff::Runs bytes;  // the changed bytes: offset in the slot -> new bytes
};

TEST(KeyEdits, LeaveExactlyTheirBytes) {
    // In the first row Shift down takes step 0 (byte 2), the old A down moves to step 1 (byte 8
    // turns 1), A up to step 2 (byte 10), and the end to step 3, clearing bytes 14 and 16. A 300
    // ms delay is 0x012C, stored as 0x2C, 0x01.
    const Case cases[] = {
        {"insert before the first step",
         [](KeySlot& s) { return config_model::InsertStep(s, 0, kShiftDown); },
         true,
         {{2, {0x10}}, {8, {1}}, {10, {0x41}}, {14, {0}}, {16, {0}}}},
        {"append a delay, the end moved past it",
         [](KeySlot& s) { return config_model::InsertStep(s, 2, kDelay300); },
         true,
         {{10, {255}}, {12, {0x2C, 0x01, 0}}, {16, {0}}}},
        {"insert past the end",
         [](KeySlot& s) { return config_model::InsertStep(s, 3, kDelay300); },
         false,
         {}},
        {"an end step is no step",
         [](KeySlot& s) { return config_model::InsertStep(s, 0, MacroStep{}); },
         false,
         {}},
        {"delete the first step",
         [](KeySlot& s) { return config_model::DeleteStep(s, 0); },
         true,
         {{4, {0}}, {6, {0}}}},
        {"delete past the end",
         [](KeySlot& s) { return config_model::DeleteStep(s, 2); },
         false,
         {}},
        {"move the first step last",
         [](KeySlot& s) { return config_model::MoveStep(s, 0, 1); },
         true,
         {{4, {0}}, {8, {1}}}},
        {"replace a step",
         [](KeySlot& s) { return config_model::ReplaceStep(s, 1, kDelay300); },
         true,
         {{6, {255}}, {8, {0x2C, 0x01}}}},
        {"append a shortcut",
         [](KeySlot& s) { return config_model::InsertShortcut(s, 2, engine::ShortcutCopy); },
         true,
         {{10, {194}}, {14, {0}}, {16, {0}}}},
        {"a shortcut code that does nothing",
         [](KeySlot& s) { return config_model::InsertShortcut(s, 0, 201); },
         false,
         {}},
        {"a key is no shortcut",
         [](KeySlot& s) { return config_model::InsertShortcut(s, 0, 0x41); },
         false,
         {}},
        {"a key step takes another key and direction",
         [](KeySlot& s) { return config_model::ChangeStep(s, 0, {.key = 0x42, .up = true}); },
         true,
         {{2, {0x42}}, {4, {0}}}},
        {"a key step ignores the delay and shortcut fields",
         [](KeySlot& s) {
             // Only key and direction count for a key step, so 300 and 194 must leave no trace;
             // the release turning into a press is the single change.
             return config_model::ChangeStep(
                 s, 1, {.key = 0x41, .up = false, .delayMs = 300, .shortcut = 194});
         },
         true,
         {{8, {1}}}},
        {"a key step keeps its reserved byte",
         [](KeySlot& s) {
             // The 7 is written after the reference copy was taken, so it shows in the diff next
             // to the new key. A change that rebuilt the step from scratch would clear it.
             s.macro[0].reserved = 7;
             return config_model::ChangeStep(s, 0, {.key = 0x42});
         },
         true,
         {{2, {0x42, 7}}}},
        {"the delay code is no key",
         [](KeySlot& s) { return config_model::ChangeStep(s, 0, {.key = 255}); },
         false,
         {}},
        {"a shortcut code is no key",
         [](KeySlot& s) { return config_model::ChangeStep(s, 0, {.key = 194}); },
         false,
         {}},
        {"the end is no key",
         [](KeySlot& s) { return config_model::ChangeStep(s, 0, {.key = 0}); },
         false,
         {}},
        {"change past the end",
         [](KeySlot& s) { return config_model::ChangeStep(s, 2, {.key = 0x41}); },
         false,
         {}},
        {"a delay step takes its new time and stays a delay",
         [](KeySlot& s) {
             // The existing step decides which field is used: key 0x43 is ignored because step 1
             // is a delay by now. 20 fits the low byte, and the high byte is back at the 0 it had
             // before both edits.
             return config_model::ReplaceStep(s, 1, kDelay300) &&
                    config_model::ChangeStep(s, 1, {.key = 0x43, .delayMs = 20});
         },
         true,
         {{6, {255}}, {8, {20}}}},
        {"a shortcut step takes another shortcut",
         [](KeySlot& s) {
             return config_model::ReplaceStep(s, 1, {194, 0, 0}) &&
                    config_model::ChangeStep(s, 1, {.key = 0x43, .shortcut = 209});
         },
         true,
         {{6, {209}}}},
        {"a shortcut step refuses one that does nothing",
         [](KeySlot& s) {
             // The first call succeeds and the second is refused, so the row expects false
             // together with the 194 left by the replacement.
             return config_model::ReplaceStep(s, 1, {194, 0, 0}) &&
                    config_model::ChangeStep(s, 1, {.shortcut = 205});
         },
         false,
         {{6, {194}}}},
        {"repeat count 0 becomes 1, count kept from the reset",
         [](KeySlot& s) {
             // A count of 0 is raised to 1, which the reset slot already holds, so only the mode
             // byte differs.
             config_model::SetPlayMode(s, engine::PlayRepeatCount, 0);
             return true;
         },
         true,
         {{6482, {1}}}},
        {"repeat 7 times",
         [](KeySlot& s) {
             config_model::SetPlayMode(s, engine::PlayRepeatCount, 7);
             return true;
         },
         true,
         {{6482, {1}}, {6484, {7}}}},
        {"while held keeps the count",
         [](KeySlot& s) {
             // The 9 is dropped, since a count is stored only along with the repeat mode.
             config_model::SetPlayMode(s, engine::PlayWhileHeld, 9);
             return true;
         },
         true,
         {{6482, {2}}}},
        {"random delay up to 300 ms",
         [](KeySlot& s) {
             // Random mode stores its upper limit at 6494 and ignores the fixed time of 9. The
             // next row is the reverse: 20 goes to 6492 and the limit stays.
             config_model::SetDelayMode(s, engine::DelayRandom, 9, 300);
             return true;
         },
         true,
         {{6488, {3}}, {6494, {0x2C, 0x01}}}},
        {"fixed delay 20 ms",
         [](KeySlot& s) {
             // The mode byte is missing from the expected bytes because a reset slot is already in
             // fixed mode.
             config_model::SetDelayMode(s, engine::DelayFixed, 20, 9);
             return true;
         },
         true,
         {{6492, {20}}}},
        {"no post-delay",
         [](KeySlot& s) {
             config_model::SetPostDelay(s, 0);
             return true;
         },
         true,
         {{6486, {0}}}},
        {"hold key keeps the steps",
         [](KeySlot& s) {
             config_model::SetAction(s, engine::ActionHoldKey);
             return true;
         },
         true,
         {{1, {0x32}}}},
        {"held key is the first step's press",
         [](KeySlot& s) {
             // Writes the first step but not the action byte, so making the slot a hold key also
             // takes SetAction.
             config_model::SetHoldKey(s, 0xA2);
             return true;
         },
         true,
         {{2, {0xA2}}}},
        {"program",
         [](KeySlot& s) { return config_model::SetProgram(s, u"a.exe"); },
         true,
         {{5962, {'a'}}, {5964, {'.'}}, {5966, {'e'}}, {5968, {'x'}}, {5970, {'e'}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = TwoSteps();
        auto after = std::make_unique<KeySlot>(*before);
        // Both checks are needed: a refused edit has to return false and also leave the slot as it
        // was.
        EXPECT_EQ(c.edit(*after), c.accepted);
        EXPECT_EQ(byte_diff::Changed(*before, *after), c.bytes);
    }
}

// What the step editor shows, and that handing it back unchanged changes
// nothing.
TEST(KeyEdits, StepFieldsFollowTheStepsKind) {
    struct Shown {
        MacroStep step;
        config_model::StepFields fields;
    };
    const Shown cases[] = {
        {kADown, {.key = 0x41, .up = false}},
        {kAUp, {.key = 0x41, .up = true}},
        {kDelay300, {.delayMs = 300}},
        {{209, 0, 0}, {.shortcut = 209}},
    };
    for (const Shown& c : cases) {
        const config_model::StepFields f = config_model::FieldsOf(c.step);
        EXPECT_EQ(f.key, c.fields.key) << int{c.step.vk};
        EXPECT_EQ(f.up, c.fields.up) << int{c.step.vk};
        EXPECT_EQ(f.delayMs, c.fields.delayMs) << int{c.step.vk};
        EXPECT_EQ(f.shortcut, c.fields.shortcut) << int{c.step.vk};
        auto slot = TwoSteps();
        // Index 1 lies inside the two-step macro; ChangeStep refuses an index at or past the end.
        slot->macro[1] = c.step;
        const KeySlot before = *slot;
        EXPECT_TRUE(config_model::ChangeStep(*slot, 1, f));
        EXPECT_TRUE(byte_diff::Changed(before, *slot).empty()) << int{c.step.vk};
    }
}

// A full macro has no end step at all, so the count has to stop at the array's bound as well as at
// an end marker.
TEST(KeyEdits, AMacroHoldsAtMost1360Steps) {
    auto slot = TwoSteps();
    config_model::ClearSteps(*slot);
    for (std::size_t i = 0; i < engine::kMacroSteps; ++i) {
        ASSERT_TRUE(config_model::InsertStep(*slot, i, kADown));
    }
    EXPECT_EQ(config_model::StepCount(*slot), engine::kMacroSteps);
    // The copy shows that a refused insert shifts nothing, which would push the last step out of
    // the array.
    const KeySlot full = *slot;
    EXPECT_FALSE(config_model::InsertStep(*slot, 0, kShiftDown));
    EXPECT_TRUE(byte_diff::Changed(full, *slot).empty());

    // Deleting from a full macro writes the end marker inside the record.
    EXPECT_TRUE(config_model::DeleteStep(*slot, 0));
    EXPECT_EQ(config_model::StepCount(*slot), engine::kMacroSteps - 1);
    EXPECT_EQ(slot->macro[engine::kMacroSteps - 1].vk, engine::kStepEnd);
}

TEST(KeyEdits, AProgramIsCutTo259Units) {
    auto slot = TwoSteps();
    // The path field holds 260 units, 259 of text and a closing NUL. Unlike a refused step edit,
    // an overlong path is still stored, cut to fit, and false reports the cut.
    const std::u16string long_target(300, u'x');
    EXPECT_FALSE(config_model::SetProgram(*slot, long_target));
    EXPECT_EQ(engine::TextView(slot->programPath).view(), long_target.substr(0, 259));
    EXPECT_TRUE(config_model::SetProgram(*slot, long_target.substr(0, 259)));
}

}  // namespace

namespace {

// Each event may add a delay step before its key step, with the time chosen by the slot's delay
// mode. The random time is the draw modulo the limit plus one, so the limit itself can occur: 1234
// % 1001 = 233.
TEST(KeyEdits, RecordedKeysWithTheSlotsDelayMode) {
    struct Recorded {
        engine::DelayMode mode;
        std::vector<engine::MacroStep> steps;  // after A down, then A up 120 ms later
    };
    // Fixed 50 and random up to 1000 from the reset; the random draw is 1234.
    const Recorded cases[] = {
        {engine::DelayRecorded, {{0x41, 0, 1}, {255, 0, 120}, {0x41, 0, 0}}},
        {engine::DelayNone, {{0x41, 0, 1}, {0x41, 0, 0}}},
        {engine::DelayFixed, {{0x41, 0, 1}, {255, 0, 50}, {0x41, 0, 0}}},
        {engine::DelayRandom, {{0x41, 0, 1}, {255, 0, 1234 % 1001}, {0x41, 0, 0}}},
    };
    for (const Recorded& c : cases) {
        auto slot = TwoSteps();
        config_model::ClearSteps(*slot);
        slot->delayMode = c.mode;
        std::size_t at = 0;
        // The first event has no elapsed time, so no delay step precedes it, not even in fixed
        // mode. RecordKey moves the position past what it wrote, ready for the next event.
        ASSERT_TRUE(config_model::RecordKey(*slot, at, 0x41, false, std::nullopt, 1234));
        ASSERT_TRUE(config_model::RecordKey(*slot, at, 0x41, true, 120u, 1234));
        EXPECT_EQ(at, c.steps.size());
        ASSERT_EQ(config_model::StepCount(*slot), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(slot->macro[i].vk, c.steps[i].vk) << i;
            EXPECT_EQ(slot->macro[i].value, c.steps[i].value) << i;
        }
    }
}

TEST(KeyEdits, RecordingStopsAtAFullMacroWithoutHalfAnEvent) {
    auto slot = TwoSteps();
    config_model::ClearSteps(*slot);
    // Fills 1359 of the 1360 steps, leaving room for exactly one.
    for (std::size_t i = 0; i + 1 < engine::kMacroSteps; ++i) {
        ASSERT_TRUE(config_model::InsertStep(*slot, i, kADown));
    }
    std::size_t at = engine::kMacroSteps - 1;
    // One step left: a fixed delay and the key do not both fit.
    EXPECT_FALSE(config_model::RecordKey(*slot, at, 0x42, false, 10u, 0));
    EXPECT_EQ(config_model::StepCount(*slot), engine::kMacroSteps - 1);
    // Without a delay the event needs one step and fits. The same position is used again, so the
    // refused call must not have advanced it.
    slot->delayMode = engine::DelayNone;
    EXPECT_TRUE(config_model::RecordKey(*slot, at, 0x42, false, 10u, 0));
    EXPECT_EQ(config_model::StepCount(*slot), engine::kMacroSteps);
}

}  // namespace
