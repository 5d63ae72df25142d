// Lighting effects: which effect the keyboard is told to run, the lighting
// timer, the countdown to each colour-cycle step and the step itself as the
// stand-in keyboard reads it.
#include "device/lighting_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "device/colour_cycle.h"
#include "device/random_in_range.h"
#include "engine/agent_state.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"
#include "tests/device/agent_window_stub.h"
#include "tests/device/stand_in_device.h"
#include "tools/driver_standin/keyboard_records.h"

namespace {

using Channels = std::array<std::uint8_t, 3>;

// Only the fields the lighting code reads are named, the rest stay zero. The colour holds red in
// its low byte, as the step tests show: 0x00112233 is sent as 0x33, 0x22, 0x11.
engine::ModeLightRecord Record(std::uint32_t effectOn, std::uint32_t kind,
                               std::uint32_t screenSaverOnly, std::uint32_t speedIndex,
                               std::uint32_t colour = 0) {
    engine::ModeLightRecord record{};
    record.colour = colour;
    record.screenSaverOnly = screenSaverOnly;
    record.effectOn = effectOn;
    record.effectKind = kind;
    record.speedIndex = speedIndex;
    return record;
}

// Marks a countdown that nobody has loaded. The loads checked here lie between 100 and 300, so -7
// can't be mistaken for one of them.
constexpr std::int32_t kUntouched = -7;

// Holds the state that the lighting functions carry from call to call. Lighting() builds a new
// context each time, but over these same members, so a countdown lowered by one tick is still
// lowered at the next and the test can read it afterwards.
class LightingTest : public device_test::StandInDeviceTest {
  protected:
    void SetUp() override {
        StandInDeviceTest::SetUp();
        OpenDevice();
    }

    device::LightingContext Lighting() {
        return {driver, window.handle(), countdown, undimmed, lastStep};
    }
    // KillTimer fails for a timer that does not run; the timer is stopped.
    bool TimerWasRunning() {
        return platform::killTimer(window.handle(), device::kLightingTimerId);
    }

    // The effect number travels in the command's index, not in its data. Other commands are left
    // out, so a test that must rule them out checks SentCommands() as well.
    std::vector<int> EffectsSent() const {
        std::vector<int> effects;
        for (const auto& command : SentCommands()) {
            if (command.command == driver_standin::kSetLightEffect) {
                effects.push_back(command.index);
            }
        }
        return effects;
    }
    // value() throws when the data can't be read as a step, so a malformed step fails the test
    // instead of dropping out of the count.
    std::vector<driver_standin::ColourCycleStep> StepsSent() const {
        std::vector<driver_standin::ColourCycleStep> steps;
        for (const auto& command : SentCommands()) {
            if (command.command == driver_standin::kColourCycleStep) {
                steps.push_back(driver_standin::ReadColourCycleStep(command.data).value());
            }
        }
        return steps;
    }
    // Goes straight to the step, without countdown, timer or screen saver, so that a test can
    // script the random draws of one step.
    void RunStep(const engine::ModeLightRecord& record) {
        device::RunColourCycleStep(driver, record, undimmed, lastStep);
    }

    device_test::AgentWindowStub window;
    std::int32_t countdown = kUntouched;
    std::int32_t undimmed = 1;
    device::ColourCycleStep lastStep{};
};

// Twelve records, each applied with the timer stopped and with it already running. One effect
// command goes out in either case; an effect that is off or still waiting for the screen saver is
// sent as effect 0.
TEST_F(LightingTest, EffectAndTimerByRecord) {
    struct Case {
        const char* name;
        engine::ModeLightRecord record;
        int sent;
        // Whether the timer runs afterwards. The colour cycle needs it for its steps, and a kind 1
        // effect needs it while it waits for the screen saver.
        bool timer;
        std::int32_t countdown;
    };
    // Speed 0 loads 300, speed 6 loads 180 and speed 10 loads 100, which fits 300 - 20 * index.
    // Larger indexes, up to 0xFFFFFFFF, load 100 too. The screen-saver condition holds back kinds
    // 1 and 2, while kind 3 is sent at once and gets no timer.
    const Case kCases[] = {
        {"NoEffectConfigured", Record(0, 2, 0, 6), 0, false, kUntouched},
        {"EffectOnOtherThanOne", Record(2, 2, 0, 6), 0, false, kUntouched},
        {"ColourCycle", Record(1, 2, 0, 6), 2, true, 180},
        {"ColourCycleSlowest", Record(1, 2, 0, 0), 2, true, 300},
        {"ColourCycleFastest", Record(1, 2, 0, 10), 2, true, 100},
        {"SpeedIndexPastTheTableCountsAsFastest", Record(1, 2, 0, 11), 2, true, 100},
        {"SpeedIndexAllOnes", Record(1, 2, 0, 0xFFFFFFFF), 2, true, 100},
        {"ColourCycleWaitingForScreenSaver", Record(1, 2, 1, 6), 0, true, kUntouched},
        {"DeviceEffect", Record(1, 1, 0, 6), 1, false, kUntouched},
        {"DeviceEffectWaitingForScreenSaver", Record(1, 1, 1, 6), 0, true, kUntouched},
        {"OtherKind", Record(1, 3, 0, 6), 3, false, kUntouched},
        {"OtherKindWithScreenSaverOnly", Record(1, 3, 1, 6), 3, false, kUntouched},
    };
    for (const Case& c : kCases) {
        for (const bool runningBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (runningBefore ? ", timer running" : ""));
            if (runningBefore) {
                // A timer left from an earlier effect has to be stopped where the new record needs
                // none; merely not starting one would pass the first run and fail this one.
                ASSERT_TRUE(platform::setTimer(window.handle(), device::kLightingTimerId, 100));
            }
            standIn->clearRequests();
            // The previous run may have loaded a period, which would hide a missing load or look
            // like an unwanted one.
            countdown = kUntouched;
            device::ApplyLightingEffect(Lighting(), c.record);
            EXPECT_EQ(EffectsSent(), std::vector<int>{c.sent});
            EXPECT_EQ(SentCommands().size(), 1u);
            // The check stops the timer as well, so the next run starts without one.
            EXPECT_EQ(TimerWasRunning(), c.timer);
            EXPECT_EQ(countdown, c.countdown);
        }
    }
}

// The step goes out on the call that brings the countdown to zero or below, and the same call
// loads the next period from the record's speed.
TEST_F(LightingTest, CountdownSendsAStepWhenItRunsOut) {
    struct Case {
        const char* name;
        std::uint32_t speedIndex;
        std::int32_t start;  // kUntouched: as ApplyLightingEffect loads it
        // Counts the call that sends the step. From 2, the first call leaves 1 and the second
        // sends the step, so the value is 2.
        int ticksToStep;
        std::int32_t reloaded;
    };
    const Case kCases[] = {
        {"AppliedAtDefaultSpeed", 6, kUntouched, 180, 180},
        {"LoweredBelowZero", 6, -3, 1, 180},
        {"SpeedIndexPastTheTable", 42, 2, 2, 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const engine::ModeLightRecord record = Record(1, 2, 0, c.speedIndex);
        countdown = c.start;
        // The sentinel start hands the load to ApplyLightingEffect, so this case also shows that
        // the loaded 180 means exactly 180 calls.
        if (c.start == kUntouched) {
            device::ApplyLightingEffect(Lighting(), record);
        }
        // Applying the effect sends a command of its own, which is cleared before the steps are
        // counted.
        standIn->clearRequests();
        // Runs one call fewer than needed; with ticksToStep 1 it doesn't run at all.
        for (int tick = 1; tick < c.ticksToStep; ++tick) {
            device::CountDownColourCycle(Lighting(), record);
        }
        EXPECT_TRUE(StepsSent().empty());
        device::CountDownColourCycle(Lighting(), record);
        EXPECT_EQ(StepsSent().size(), 1u);
        EXPECT_EQ(countdown, c.reloaded);
    }
}

// The lit flag remembers what the keyboard was last told, and a tick sends a command only when the
// screen saver's state differs from it. In the first case the ticks off, on, on, on, off, off, on
// give the effect, 0 and the effect again.
TEST_F(LightingTest, ScreenSaverOnlyEffectIsSentOnceWhenItStartsAndOffOnceWhenItEnds) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::vector<std::optional<bool>> screenSaver;  // one tick each; nullopt: query fails
        std::vector<int> sent;
        std::uint8_t litAfter;
    };
    // A failed query counts as no news: it neither lights a dark keyboard nor darkens a lit one.
    // That is why the last case ends with lit still 1 after two failures.
    const Case kCases[] = {
        {"DeviceEffect", 1, {false, true, true, true, false, false, true}, {1, 0, 1}, 1},
        {"ColourCycle", 2, {false, true, true, false, false}, {2, 0}, 0},
        {"NeverRuns", 1, {false, false, false}, {}, 0},
        {"FailedQueriesChangeNothing",
         1,
         {std::nullopt, true, std::nullopt, std::nullopt, false, std::nullopt},
         {1, 0},
         0},
        {"FailingWhileLit", 1, {true, std::nullopt, std::nullopt}, {1}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        standIn->clearRequests();
        std::uint8_t lit = 0;
        countdown = 1000;  // far from a step
        const engine::ModeLightRecord record = Record(1, c.kind, 1, 6);
        for (const std::optional<bool> running : c.screenSaver) {
            // Set before each tick, because the tick asks for the state itself.
            platform::sim::setScreenSaverRunning(running);
            device::LightingTick(Lighting(), record, lit);
        }
        EXPECT_EQ(EffectsSent(), c.sent);
        EXPECT_TRUE(StepsSent().empty());
        EXPECT_EQ(lit, c.litAfter);
    }
}

// Starting the effect loads a full period, so the starting tick doesn't count towards the first
// step. With 180 per period, the steps fall on ticks 181 and 361.
TEST_F(LightingTest, ColourCycleStepsOnItsCountdownWhileTheScreenSaverRuns) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::size_t steps;  // after the ticks below
    };
    // The first tick sends the effect, then two full periods pass.
    constexpr int kTicks = 1 + 2 * 180;
    const Case kCases[] = {{"ColourCycle", 2, 2}, {"DeviceEffect", 1, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        standIn->clearRequests();
        std::uint8_t lit = 0;
        // If the starting tick didn't load a new period, this leftover would run out at once and a
        // step would follow the effect directly.
        countdown = 1;  // as an earlier colour cycle may have left it
        platform::sim::setScreenSaverRunning(true);
        const engine::ModeLightRecord record = Record(1, c.kind, 1, 6);
        device::LightingTick(Lighting(), record, lit);
        EXPECT_TRUE(StepsSent().empty()) << "a full period after the start";
        // Brings the total to 360 ticks, one before the second step is due.
        for (int tick = 1; tick < kTicks - 1; ++tick) {
            device::LightingTick(Lighting(), record, lit);
        }
        // The case without steps is handled apart because 0 - 1 would wrap around in an unsigned
        // size.
        EXPECT_EQ(StepsSent().size(), c.steps == 0 ? std::size_t{0} : c.steps - 1);
        device::LightingTick(Lighting(), record, lit);
        EXPECT_EQ(StepsSent().size(), c.steps);
    }
}

// The screen-saver query is set to fail here, and a failed query changes nothing for a
// screen-saver-only effect. The countdown still goes from 2 to 1 and then to a step, so it doesn't
// hang on the answer. No effect is sent either, since applying the record has already done that.
TEST_F(LightingTest, TickWithoutScreenSaverOnlyCountsDownWithoutAsking) {
    platform::sim::setScreenSaverRunning(std::nullopt);
    std::uint8_t lit = 0;
    countdown = 2;
    const engine::ModeLightRecord record = Record(1, 2, 0, 6);
    device::LightingTick(Lighting(), record, lit);
    EXPECT_EQ(countdown, 1);
    device::LightingTick(Lighting(), record, lit);
    EXPECT_EQ(StepsSent().size(), 1u);
    EXPECT_EQ(countdown, 180);
    EXPECT_TRUE(EffectsSent().empty());
}

// The order of the draws matters: three for the target, then three for the random bytes.
// 0x7FFFFFFF is the highest value that still gives a target channel of 1. For the random bytes 0
// gives 3, 0xFFFFFFFF gives 255 and the middle, 0x80000000, gives 3 + 126 = 129.
TEST_F(LightingTest, StepCarriesBaseDrawnTargetAndRandomBytes) {
    // Target channels: 255 from 2^31 up; then RandomInRange(255, 3) three times.
    platform::sim::setRandomValues(
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0x80000000u});
    RunStep(Record(1, 2, 0, 6, 0x00112233));
    const auto steps = StepsSent();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].base, (Channels{0x33, 0x22, 0x11}));
    EXPECT_EQ(steps[0].target, (Channels{255, 1, 255}));
    EXPECT_EQ(steps[0].random, (Channels{3, 255, 129}));
    // The remembered step has the same nine bytes as the sent one: base, target, random.
    EXPECT_EQ(lastStep, (device::ColourCycleStep{0x33, 0x22, 0x11, 255, 1, 255, 3, 255, 129}));
}

// Two equal targets in a row would show no change of colour, so an equal draw is thrown away and
// three new channels are drawn. A drawn channel is 1 or 255 before dimming, so a zeroed last step
// never matches and the first draw stands.
TEST_F(LightingTest, TargetEqualToTheLastIsDrawnAgain) {
    struct Case {
        const char* name;
        std::int32_t undimmed;
        Channels lastTarget;  // as sent
        std::vector<std::uint32_t> draws;
        Channels sent;
    };
    constexpr std::uint32_t kOn = 0x80000000u;
    // In the dimmed case the draw 255, 1, 1 becomes 171, 1, 1 and equals the last target, so it is
    // drawn again as 1, 255, 1 and sent as 1, 171, 1. Comparing before dimming would see 255
    // against 171 and keep the first draw.
    const Case kCases[] = {
        {"FirstStepIsTakenAsDrawn", 1, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"Undimmed", 1, {255, 1, 1}, {kOn, 0, 0, 0, kOn, 0}, {1, 255, 1}},
        {"DimmedComparesAsSent", 0, {171, 1, 1}, {kOn, 0, 0, 0, kOn, 0}, {1, 171, 1}},
        {"DifferentTargetIsKept", 1, {255, 1, 1}, {0, 0, kOn}, {1, 1, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        standIn->clearRequests();
        undimmed = c.undimmed;
        // Only the target bytes matter for the comparison; base and random bytes stay zero.
        lastStep = {0, 0, 0, c.lastTarget[0], c.lastTarget[1], c.lastTarget[2], 0, 0, 0};
        std::vector<std::uint32_t> values = c.draws;
        values.insert(values.end(), {0, 0, 0});  // the random bytes: 3 each
        platform::sim::setRandomValues(values);
        RunStep(Record(1, 2, 0, 6));
        const auto steps = StepsSent();
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].target, c.sent);
        // A draw too few would leave a scripted target value for the random bytes; 0x80000000
        // there would show as 129 instead of 3.
        EXPECT_EQ(steps[0].random, (Channels{3, 3, 3})) << "every draw of the target used";
    }
}

// The results fit the whole part of two thirds plus one: 255 gives 170 + 1, 200 gives 133 + 1, and
// 1 gives 0 + 1, so a channel of 1 stays 1. The random bytes aren't colours and are left out of
// this check.
TEST_F(LightingTest, DimmingScalesTheSixColoursToTwoThirds) {
    undimmed = 0;
    platform::sim::setRandomValues({0x80000000u, 0, 0xFFFFFFFFu});
    RunStep(Record(1, 2, 0, 6, 0x0001C8FF));  // red 255, green 200, blue 1
    const auto steps = StepsSent();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].base, (Channels{171, 134, 1}));
    EXPECT_EQ(steps[0].target, (Channels{171, 1, 171}));
}

// Without random values each target comes out as 1, 1, 1. The second step therefore equals the
// first however often it is drawn, and a loop waiting for a different target would never end. One
// step alone wouldn't show this, since the first is compared with zeros.
TEST_F(LightingTest, FailingRandomSourceNeitherHangsNorSkipsTheStep) {
    platform::sim::setRandomFails(true);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        standIn->clearRequests();
        RunStep(Record(1, 2, 0, 6, 0x00FFFFFF));
        const auto steps = StepsSent();
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].target, (Channels{1, 1, 1}));
        // 0 lies below the range of 3 to 255 and is what RandomInRange returns on failure.
        EXPECT_EQ(steps[0].random, (Channels{0, 0, 0}));
    }
}

// The step is drawn and remembered before it matters whether anything can be sent, so the cycle
// moves on while the device is closed.
TEST_F(LightingTest, ClosedDeviceStillMovesTheLastStep) {
    driver.Close();
    standIn->clearRequests();
    platform::sim::setRandomValues({0x80000000u, 0x80000000u, 0x80000000u, 0, 0, 0});
    RunStep(Record(1, 2, 0, 6, 0x00010203));
    EXPECT_TRUE(standIn->requests().empty());
    EXPECT_EQ(lastStep, (device::ColourCycleStep{3, 2, 1, 255, 255, 255, 3, 3, 3}));
}

// The other two records are decoys: one shares the profile but not the mode, the other the mode
// but not the profile. Mixing up either index returns different values in the fields checked
// below.
TEST(CurrentLightRecord, IsTheRecordOfTheCurrentProfileAndMode) {
    auto state = std::make_unique<engine::AgentState>();
    state->config.profiles[4].modeLights[1] = Record(1, 1, 0, 3, 0x000000AA);
    state->config.profiles[4].modeLights[2] = Record(1, 2, 1, 7, 0x00BBCCDD);
    state->config.profiles[2].modeLights[2] = Record(1, 3, 0, 9, 0x000000EE);
    ASSERT_TRUE(state->SetCurrentProfile(4));
    ASSERT_TRUE(state->SetCurrentMode(2));
    const engine::ModeLightRecord record = device::CurrentLightRecord(*state);
    EXPECT_EQ(record.colour, 0x00BBCCDDu);
    EXPECT_EQ(record.effectKind, 2u);
    EXPECT_EQ(record.screenSaverOnly, 1u);
    EXPECT_EQ(record.speedIndex, 7u);
}

class RandomInRange : public ::testing::Test {
  protected:
    // Scripted random values and the failure switch belong to the whole simulation, so each test
    // starts from a reset.
    void SetUp() override { platform::sim::reset(); }
};

// The scale is monotonic, so a dense walk with both ends shows the range.
TEST_F(RandomInRange, ThreeTo255OverTheWholeInputRange) {
    // One result covers about 17 million inputs (2^32 / 253), so steps of 4099 can't jump over a
    // result.
    constexpr std::uint64_t kStride = 4099;
    constexpr std::uint64_t kLast = 0xFFFFFFFFull;
    std::vector<std::uint32_t> inputs;
    // The counter has 64 bits because the last addition passes 2^32, where a 32-bit one would wrap
    // and never finish.
    for (std::uint64_t u = 0; u < kLast; u += kStride) {
        inputs.push_back(static_cast<std::uint32_t>(u));
    }
    // Adds the last 65 inputs including 0xFFFFFFFF. The walk above ends 2303 below that value, so
    // the list stays in ascending order, as the comparison with the previous result needs.
    for (std::uint64_t u = kLast - 64; u <= kLast; ++u) {
        inputs.push_back(static_cast<std::uint32_t>(u));
    }
    platform::sim::setRandomValues(inputs);
    std::set<int> seen;
    // Starting at 3 makes the first comparison a check of the lower bound.
    int previous = 3;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const int value = device::RandomInRange(255, 3);
        ASSERT_GE(value, previous) << "input " << inputs[i];
        ASSERT_LE(value, 255) << "input " << inputs[i];
        seen.insert(value);
        previous = value;
    }
    EXPECT_EQ(seen.size(), 253u) << "every number from 3 to 255";
    EXPECT_EQ(*seen.begin(), 3);
    EXPECT_EQ(*seen.rbegin(), 255);
}

// The failure value lies outside the requested range, so a caller that needs at least 3 can't rely
// on the lower bound alone.
TEST_F(RandomInRange, FailingSourceGivesZero) {
    platform::sim::setRandomFails(true);
    EXPECT_EQ(device::RandomInRange(255, 3), 0);
}

// The distance between the bounds is 2^32 - 1, which an int can't hold. With the bounds swapped,
// input 0 still gives the second argument, and the highest input stops one short of the first, at
// kMin + 1.
TEST_F(RandomInRange, ExtremeBoundsDoNotOverflow) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    platform::sim::setRandomValues({0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu});
    EXPECT_EQ(device::RandomInRange(kMax, kMin), kMin);
    EXPECT_EQ(device::RandomInRange(kMax, kMin), kMax);
    EXPECT_EQ(device::RandomInRange(kMin, kMax), kMax);
    EXPECT_EQ(device::RandomInRange(kMin, kMax), kMin + 1);
}

}  // namespace
