// Playing and recording end to end: G-key presses through the real event
// reader and message loop, a hold, and recordings through the real
// hidGetKey.dll.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "agent_e2e_fixture.h"

namespace agent_e2e {
namespace {

// The steps of the recording in progress, as the agent mirrors them.
std::vector<Step> RecordedSoFar() {
    const std::optional<Bytes> stored = ReadValue(u"tmpmacroevent");
    if (!stored) {
        return {};
    }
    std::vector<engine::MacroStep> macro(stored->size() / sizeof(engine::MacroStep));
    std::memcpy(macro.data(), stored->data(), macro.size() * sizeof(engine::MacroStep));
    return StepsOf(macro);
}

class RecordingEndToEnd : public AgentEndToEnd {
  protected:
    // Waits until the recording in progress holds the release of vk.
    static bool recorded(std::uint8_t vk) {
        return PollUntil(
            [&] {
                const std::vector<Step> steps = RecordedSoFar();
                return std::find(steps.begin(), steps.end(), Step{vk, engine::kKeyUp}) !=
                       steps.end();
            },
            kOutcomeTimeout);
    }

    // MR, then a press of G3 to choose it as the target.
    void startRecordingIntoG3() {
        ASSERT_TRUE(DeleteValue(u"tmpmacroevent"));
        ASSERT_TRUE(queueEvent(kRecordStart));
        ASSERT_TRUE(pressAndRelease(kG3));
        ASSERT_TRUE(eventsHandled());
    }

    // MR again; the profile's slot table as stored then.
    std::unique_ptr<engine::KeySlotTable> endRecording() {
        EXPECT_TRUE(queueEvent(kRecordEnd));
        EXPECT_TRUE(eventsHandled());
        auto table = std::make_unique<engine::KeySlotTable>();
        const std::optional<Bytes> stored = ReadValue(kSlotValue);
        EXPECT_TRUE(stored && stored->size() == sizeof(engine::KeySlotTable))
            << "no slot table stored";
        if (stored && stored->size() == sizeof(engine::KeySlotTable)) {
            std::memcpy(table.get(), stored->data(), stored->size());
        }
        return table;
    }

    // G3's slot after recording kTypedKeys into it: a macro of those keys,
    // everything else of the table as it was.
    void expectTypedKeysRecordedIntoG3(const engine::KeySlotTable& stored) const {
        const auto expected = std::make_unique<engine::KeySlotTable>(*slots_);
        engine::KeySlot& g3 = expected->slots[0][2];
        g3.action = engine::ActionMacro;
        SetSteps(g3, KeySteps(kTypedKeys));
        EXPECT_EQ(stored.slots[0][2].action, engine::ActionMacro);
        EXPECT_EQ(StepsOf(stored.slots[0][2].macro), KeySteps(kTypedKeys));
        EXPECT_EQ(std::memcmp(&stored, expected.get(), sizeof stored), 0)
            << "other bytes of the stored table differ";
    }
};

TEST_F(AgentEndToEnd, GKeyPressPlaysItsMacroWithTheAgentsTag) {
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kG1Keys, true));
}

TEST_F(AgentEndToEnd, HoldKeyRepeatsWhileHeldAndIsReleasedWithItsGKey) {
    capture_.clear();
    ASSERT_TRUE(queueEvent(kG2));
    const auto downs = [](const SeenKeys& keys) {
        return std::count(keys.begin(), keys.end(), SeenKey{kHeldKey, false, true});
    };
    // The first press and at least two repeats.
    ASSERT_TRUE(
        capture_.waitUntil([&](const SeenKeys& keys) { return downs(keys) >= 3; }, kOutcomeTimeout))
        << testing::PrintToString(capture_.seen());
    ASSERT_TRUE(queueEvent(kG2 | kReleaseOf));
    ASSERT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kHeldKey, true, true});
        },
        kOutcomeTimeout))
        << "the held key was not released";

    // Presses only, then the one release, and nothing after it.
    const SeenKeys keys = keysBeforeEndMark();
    SeenKeys expected(static_cast<std::size_t>(downs(keys)), SeenKey{kHeldKey, false, true});
    expected.push_back({kHeldKey, true, true});
    EXPECT_EQ(keys, expected);
}

TEST_F(RecordingEndToEnd, RecordingStoresTypedKeysOnTheChosenGKeyWhichThenPlaysThem) {
    ASSERT_NO_FATAL_FAILURE(startRecordingIntoG3());
    TypeKeys(kTypedKeys);
    ASSERT_TRUE(recorded(kTypedKeys[1])) << testing::PrintToString(RecordedSoFar());
    expectTypedKeysRecordedIntoG3(*endRecording());

    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG3));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kTypedKeys, true));
}

TEST_F(RecordingEndToEnd, MacroPlayedDuringARecordingIsNotRecorded) {
    ASSERT_NO_FATAL_FAILURE(startRecordingIntoG3());
    capture_.clear();
    TypeKeys(std::span(kTypedKeys).first(1));
    ASSERT_TRUE(recorded(kTypedKeys[0])) << testing::PrintToString(RecordedSoFar());
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    TypeKeys(std::span(kTypedKeys).last(1));
    ASSERT_TRUE(recorded(kTypedKeys[1])) << testing::PrintToString(RecordedSoFar());
    ASSERT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kTypedKeys[1], true, false});
        },
        kOutcomeTimeout));

    // G1's macro did play, between the typed keys.
    SeenKeys expected = Typed(std::span(kTypedKeys).first(1), false);
    const SeenKeys played = Typed(kG1Keys, true);
    expected.insert(expected.end(), played.begin(), played.end());
    const SeenKeys typedLast = Typed(std::span(kTypedKeys).last(1), false);
    expected.insert(expected.end(), typedLast.begin(), typedLast.end());
    EXPECT_EQ(capture_.seen(), expected);

    expectTypedKeysRecordedIntoG3(*endRecording());
}

}  // namespace
}  // namespace agent_e2e
