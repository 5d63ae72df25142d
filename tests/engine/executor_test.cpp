// Playing one key slot: the steps up to the terminator, delays from 20 ms,
// the slot's postDelay, and the private copy of the macro.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <thread>

#include "engine/executor.h"
#include "fake_time.h"
#include "platform/sim/sim_control.h"
#include "slot_builder.h"
#include "support/key_transcript.h"

namespace {

using namespace std::chrono_literals;
using engine_test::StateWithSlot;
using engine_test::Step;

class Executor : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        virtualTime.emplace();
    }
    std::optional<test_support::VirtualTime> virtualTime;
};

TEST_F(Executor, StepsPlayInOrderWithTheirPauses) {
    struct Case {
        const char* name;
        std::initializer_list<Step> steps;
        const char* transcript;
    };
    const Case kCases[] = {
        {"delay below 20 ms", {{'A', 1}, {255, 19}, {'A', 0}}, "a down\na up"},
        {"20 ms delay, value 2 releases", {{'A', 1}, {255, 20}, {'A', 2}}, "a down\n+20ms a up"},
        {"terminator ends the walk", {{'A', 1}, {0, 0}, {'B', 1}}, "a down"},
        {"delays add up",
         {{'X', 1}, {255, 50}, {255, 30}, {'X', 0}, {255, 0}, {'C', 1}},
         "x down\n+80ms x up\nc down"},
        {"extended keys keep their flag",
         {{165, 1}, {161, 1}, {161, 5}, {165, 0}},
         "ralt down ext\nrshift down ext\nrshift up ext\nralt up ext"},
    };
    for (const Case& c : kCases) {
        platform::sim::clearKeyEvents();
        auto state = StateWithSlot(1, 3, c.steps, 0);
        EXPECT_EQ(engine::PlayKeySlot(*state, 3, 1), 1) << c.name;
        EXPECT_KEYS(platform::sim::keyEvents(), c.transcript) << c.name;
    }
}

TEST_F(Executor, MacroWithoutTerminatorPlaysAllSteps) {
    auto state = std::make_unique<engine::AgentState>();
    state->WithKeySlots([](engine::KeySlotTable& table) {
        engine::KeySlot& slot = table.slots[0][0];
        for (std::size_t i = 0; i < engine::kMacroSteps; ++i) {
            slot.macro[i] = engine::MacroStep{'A', 0, static_cast<std::uint16_t>(i % 2 == 0)};
        }
        slot.macro[engine::kMacroSteps - 1].vk = 'B';
    });
    EXPECT_EQ(engine::PlayKeySlot(*state, 0, 0), 1);
    const auto events = platform::sim::keyEvents();
    ASSERT_EQ(events.size(), engine::kMacroSteps);
    EXPECT_EQ(events.back().vk, 'B');
}

// A series of plays on one schedule, as the playback worker repeats a
// macro: waits that each wake 0.7 ms late would put the last of 50 plays
// (two 20 ms delays and a 50 ms pause each) 35 ms behind; on one schedule
// it ends on time.
TEST_F(Executor, PlaysSharingAPacerDoNotDrift) {
    auto state = StateWithSlot(0, 2, {{'A', 1}, {255, 20}, {'A', 0}, {255, 20}}, 0);
    engine_test::g_fake = engine_test::FakeTime{};
    engine_test::g_fake.overshoot = 700us;
    engine::Pacer pacer = engine_test::FakePacer();
    const auto start = engine_test::g_fake.now;
    for (int play = 0; play < 50; ++play) {
        ASSERT_EQ(engine::PlayKeySlot(*state, 2, 0, pacer), 1);
        pacer.Pause(50);
    }
    const auto late = engine_test::g_fake.now - start - 50 * 90ms;
    EXPECT_GE(late, 0us);
    EXPECT_LE(late, 1200us);
    EXPECT_EQ(platform::sim::keyEvents().size(), 100u);
}

TEST_F(Executor, OutOfRangeSlotPlaysNothing) {
    auto state = StateWithSlot(0, 0, {{'A', 1}}, 50);
    for (const auto& [key, mode] : {std::pair{6u, 0u}, std::pair{0u, 3u}, std::pair{99u, 99u}}) {
        EXPECT_EQ(engine::PlayKeySlot(*state, key, mode), 0) << key << "," << mode;
    }
    EXPECT_TRUE(platform::sim::keyEvents().empty());
}

TEST_F(Executor, EmptyMacroSleepsOnlyThePostDelay) {
    auto state = StateWithSlot(2, 5, {}, 50);
    platform::sim::recordSleeps();
    EXPECT_EQ(engine::PlayKeySlot(*state, 5, 2), 1);
    EXPECT_TRUE(platform::sim::keyEvents().empty());
    // One wait: the postDelay, less the margin the pacer sets its timer
    // early by (what this thread's timer has lately needed).
    const auto asked = platform::sim::sleepLog().askedMs;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_LE(asked[0], 50u);
    EXPECT_GE(
        asked[0],
        static_cast<std::uint32_t>(
            50 - std::chrono::ceil<std::chrono::milliseconds>(engine::Pacer::kMaxMargin).count()));
}

// A slot replaced while it plays: the play goes on from its copy of the
// macro, but takes the postDelay the slot has when the steps are done.
TEST_F(Executor, ReplacementDuringAPlayChangesOnlyThePostDelay) {
    // On real time, so that the replacement falls inside the delay.
    virtualTime.reset();
    auto state = StateWithSlot(0, 2, {{'A', 1}, {255, 200}, {'A', 0}}, 300);
    std::thread reload([&] {
        ASSERT_TRUE(platform::sim::waitForKeyEvents(1, 5s));
        state->WithKeySlots([](engine::KeySlotTable& table) {
            engine_test::SetSteps(table.slots[0][2], {{'B', 1}, {255, 200}, {'B', 0}});
            table.slots[0][2].postDelay = 0;
        });
    });
    platform::sim::recordSleeps();
    EXPECT_EQ(engine::PlayKeySlot(*state, 2, 0), 1);
    reload.join();
    EXPECT_KEYS(platform::sim::keyEvents(), "a down\n+200ms a up",
                test_support::GapTolerance{1ms, 500ms});
    // The delay step only: the postDelay of 300 ms was replaced by none.
    EXPECT_EQ(platform::sim::sleepLog().askedMs.size(), 1u);
}

TEST_F(Executor, ProcessWideStateIsUsedByTheShortForm) {
    engine::TheAgentState().WithKeySlots([](engine::KeySlotTable& table) {
        engine_test::SetSteps(table.slots[1][1], {{'Z', 1}, {'Z', 0}});
    });
    EXPECT_EQ(engine::PlayKeySlot(1, 1), 1);
    engine::TheAgentState().WithKeySlots(
        [](engine::KeySlotTable& table) { engine_test::SetSteps(table.slots[1][1], {}); });
    EXPECT_KEYS(platform::sim::keyEvents(), "z down\nz up");
}

}  // namespace
