// Pauses on a schedule: the overshoot of each wait is taken off the next
// one, a long stall starts a new schedule. Run on a fake clock whose waits
// overshoot by a set amount.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/pacer.h"
#include "fake_time.h"
#include "platform/sim/sim_control.h"

namespace {

using namespace std::chrono_literals;
using engine::Pacer;

using engine_test::FakeNow;
using engine_test::FakeSleep;
using engine_test::FakeTime;
using engine_test::g_fake;

class PacerTest : public ::testing::Test {
  protected:
    void SetUp() override { g_fake = FakeTime{}; }
    Pacer pacer_{Pacer::Hooks{&FakeNow, &FakeSleep}};
};

// Without the schedule, 100 waits of 20 ms overshooting by 0.7 ms each
// would end 70 ms late; with it the sequence ends within a millisecond.
TEST_F(PacerTest, OvershootDoesNotAddUp) {
    struct Case {
        std::chrono::microseconds overshoot;
        std::chrono::microseconds workBetween;  // key events: inside the gap, not added
        std::uint32_t pauseMs;
    };
    for (const Case c : {Case{700us, 0us, 20}, Case{1400us, 0us, 50}, Case{300us, 400us, 20},
                         Case{0us, 0us, 100}}) {
        g_fake = FakeTime{};
        g_fake.overshoot = c.overshoot;
        Pacer pacer{Pacer::Hooks{&FakeNow, &FakeSleep}};
        const auto start = g_fake.now;
        for (int i = 0; i < 100; ++i) {
            pacer.Pause(c.pauseMs);
            g_fake.now += c.workBetween;
        }
        const auto elapsed = g_fake.now - start;
        const auto asked = std::chrono::milliseconds(100 * c.pauseMs);
        EXPECT_LE(elapsed - asked, 1500us) << "overshoot " << c.overshoot.count() << "us";
        EXPECT_GE(elapsed - asked, -1ms) << "overshoot " << c.overshoot.count() << "us";
    }
}

// A thread that was not scheduled for a while must not make up for it by
// shortening (or dropping) the following pauses.
TEST_F(PacerTest, LongStallStartsANewSchedule) {
    pacer_.Pause(20);
    g_fake.now += 30ms;  // stalled between two events
    pacer_.Pause(20);
    pacer_.Pause(20);
    EXPECT_EQ(g_fake.waits, (std::vector<std::uint32_t>{20, 20, 20}));
}

// An abandonable pacer waits in slices, each reckoned from the deadline, so
// a long pause keeps its length whatever each slice overshoots.
TEST_F(PacerTest, SlicedPauseKeepsItsLength) {
    const std::atomic<std::uint32_t> abandon{0};
    for (const std::chrono::microseconds overshoot : {0us, 700us, 3000us}) {
        g_fake = FakeTime{};
        g_fake.overshoot = overshoot;
        Pacer pacer{Pacer::Hooks{&FakeNow, &FakeSleep}, &abandon};
        pacer.Pause(1000);
        pacer.Pause(20);
        const auto elapsed = g_fake.now - Pacer::Clock::time_point{};
        EXPECT_LE(elapsed - 1020ms, overshoot + 500us) << overshoot.count();
        EXPECT_GE(elapsed, 1020ms);
        EXPECT_GE(g_fake.waits.size(), 1000u / Pacer::kAbandonCheckMs);
        for (const std::uint32_t wait : g_fake.waits) {
            EXPECT_LE(wait, Pacer::kAbandonCheckMs);
        }
    }
}

std::atomic<std::uint32_t> g_abandon{0};
void SleepThenAbandon(std::uint32_t ms) {
    FakeSleep(ms);
    g_abandon.store(1);
}

// Raised during a long pause, the flag ends it at the next slice, and every
// later pause of the sequence is skipped.
TEST_F(PacerTest, AbandonedPauseEndsAtTheNextSlice) {
    g_abandon.store(0);
    Pacer pacer{Pacer::Hooks{&FakeNow, &SleepThenAbandon}, &g_abandon};
    EXPECT_FALSE(pacer.Abandoned());
    pacer.Pause(60000);
    EXPECT_TRUE(pacer.Abandoned());
    pacer.Pause(60000);
    EXPECT_EQ(g_fake.waits, (std::vector<std::uint32_t>{Pacer::kAbandonCheckMs}));
}

// On the platform's own clock a simulated sleep's time passes, so a long
// sliced pause ends after its length in slices instead of spinning through
// simulated sleeps until as much real time has passed.
TEST(PacerOnThePlatformClock, LongPauseOfSimulatedSleepsTakesItsLength) {
    platform::sim::reset();
    platform::sim::useVirtualSleeps(true);
    const std::atomic<std::uint32_t> abandon{0};
    Pacer pacer{abandon};
    const auto start = platform::sim::now();
    pacer.Pause(60000);
    const auto elapsed = platform::sim::now() - start;
    // Whole milliseconds, rounded to the nearest: up to half a one early.
    EXPECT_GE(elapsed, 60s - 500us);
    EXPECT_LT(elapsed, 60s + std::chrono::milliseconds(Pacer::kAbandonCheckMs));
    platform::sim::reset();
}

TEST_F(PacerTest, ZeroDoesNotWait) {
    pacer_.Pause(0);
    pacer_.Pause(0);
    EXPECT_TRUE(g_fake.waits.empty());
}

}  // namespace
