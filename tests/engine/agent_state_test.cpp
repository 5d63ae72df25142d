// The key slots shared by the window thread (writer) and the playback
// worker (reader).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/agent_state.h"
#include "slot_builder.h"

namespace {

using namespace engine;

std::unique_ptr<KeySlotTable> TableOfOneKey(std::uint8_t vk, std::uint16_t repeatCount) {
    auto table = std::make_unique<KeySlotTable>();
    KeySlot& slot = table->slots[1][2];
    for (MacroStep& step : slot.macro) {
        step = MacroStep{vk, 0, 1};
    }
    slot.repeatCount = repeatCount;
    slot.postDelay = repeatCount;
    return table;
}

// A reader copying while the writer swaps whole tables sees one table or
// the other, never a mix. A copy that skips the lock is reported at once by
// the thread sanitizer; without it a tear is caught only when one happens.
TEST(AgentStateSlots, CopiesDuringReplacementAreNeverTorn) {
    auto state = std::make_unique<AgentState>();
    const auto a = TableOfOneKey('A', 100);
    const auto b = TableOfOneKey('B', 200);
    state->ReplaceKeySlots(*a);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            state->ReplaceKeySlots(i % 2 == 0 ? *b : *a);
        }
    });
    int torn = 0;
    constexpr int kCopies = 3000;
    MacroSteps steps;
    for (int copy = 0; copy < kCopies; ++copy) {
        ASSERT_TRUE(state->CopyMacro(1, 2, steps));
        for (const MacroStep& step : steps) {
            torn += step.vk != steps[0].vk ? 1 : 0;
        }
        const auto settings = state->ReadSlotSettings(1, 2);
        ASSERT_TRUE(settings.has_value());
        torn += settings->repeatCount != settings->postDelay ? 1 : 0;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0) << "over " << kCopies << " copies";
}

TEST(AgentStateSlots, OutOfRangeReadsLeaveTheTargetAlone) {
    auto state = std::make_unique<AgentState>();
    state->ReplaceKeySlots(*TableOfOneKey('A', 1));
    MacroSteps steps{};
    steps[0] = MacroStep{'Z', 0, 0};
    for (const auto& [mode, key] : {std::pair{3u, 0u}, std::pair{0u, 6u}}) {
        EXPECT_FALSE(state->CopyMacro(mode, key, steps));
        EXPECT_EQ(steps[0].vk, 'Z');
        EXPECT_FALSE(state->ReadSlotSettings(mode, key).has_value());
    }
}

TEST(AgentStateSlots, SettingsComeFromTheirSlot) {
    auto state = engine_test::StateWithSlot(2, 3, {{'Q', 1}, {'Q', 0}}, 75);
    state->WithKeySlots([](KeySlotTable& table) {
        table.slots[2][3].playMode = PlayWhileHeld;
        table.slots[2][3].repeatCount = 4;
    });
    const auto settings = state->ReadSlotSettings(2, 3);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->keyIndex, 3);
    EXPECT_EQ(settings->action, ActionMacro);
    EXPECT_EQ(settings->playMode, PlayWhileHeld);
    EXPECT_EQ(settings->firstVk, 'Q');
    EXPECT_EQ(settings->repeatCount, 4);
    EXPECT_EQ(settings->postDelay, 75);
}

}  // namespace
