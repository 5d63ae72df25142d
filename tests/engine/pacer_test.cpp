// Pauses on a schedule: the overshoot of each wait is taken off the next
// one, a long stall starts a new schedule; the timer is set early by as much
// as it has lately woken late, within a share of the pause. Run on a fake
// clock whose waits wake late by a script or a set amount.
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

using engine_test::FakeTime;
using engine_test::g_fake;
using engine_test::kFakeHooks;

// The clock starts afresh before the fixture's pacer is made: a pacer's
// schedule begins when it is made.
struct FreshFakeTime {
    FreshFakeTime() { g_fake = FakeTime{}; }
};

class PacerTest : public ::testing::Test, private FreshFakeTime {
  protected:
    Pacer pacer_{kFakeHooks, g_fake.learned};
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
        Pacer pacer{kFakeHooks, g_fake.learned};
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
    EXPECT_EQ(g_fake.waits, (std::vector<std::chrono::microseconds>{20ms, 20ms, 20ms}));
}

// An abandonable pacer waits in slices, each reckoned from the deadline, so
// a long pause keeps its length whatever each slice overshoots.
TEST_F(PacerTest, SlicedPauseKeepsItsLength) {
    const std::atomic<std::uint32_t> abandon{0};
    for (const std::chrono::microseconds overshoot : {0us, 700us, 3000us}) {
        g_fake = FakeTime{};
        g_fake.overshoot = overshoot;
        Pacer pacer{kFakeHooks, g_fake.learned, &abandon};
        pacer.Pause(1000);
        pacer.Pause(20);
        const auto elapsed = g_fake.now - Pacer::Clock::time_point{};
        EXPECT_LE(elapsed - 1020ms, overshoot + 500us) << overshoot.count();
        EXPECT_GE(elapsed, 1020ms);
        EXPECT_GE(g_fake.waits.size(), 1000u / Pacer::kAbandonCheckMs);
        for (const std::chrono::microseconds wait : g_fake.waits) {
            EXPECT_LE(wait, std::chrono::milliseconds(Pacer::kAbandonCheckMs));
        }
    }
}

std::atomic<std::uint32_t> g_abandon{0};
void WaitThenAbandon(std::chrono::microseconds span) {
    engine_test::FakeTimerWait(span);
    g_abandon.store(1);
}

// Raised during a long pause, the flag ends it at the next slice, and every
// later pause of the sequence is skipped.
TEST_F(PacerTest, AbandonedPauseEndsAtTheNextSlice) {
    g_abandon.store(0);
    Pacer pacer{Pacer::Hooks{&engine_test::FakeNow, &WaitThenAbandon, &engine_test::FakeYield},
                g_fake.learned, &g_abandon};
    EXPECT_FALSE(pacer.Abandoned());
    pacer.Pause(60000);
    EXPECT_TRUE(pacer.Abandoned());
    pacer.Pause(60000);
    EXPECT_EQ(g_fake.waits, (std::vector<std::chrono::microseconds>{
                                std::chrono::milliseconds(Pacer::kAbandonCheckMs)}));
}

// On the platform's own clock a simulated sleep's time passes, so a long
// sliced pause ends after its length in slices instead of spinning through
// simulated sleeps until as much real time has passed.
TEST(PacerOnThePlatformClock, LongPauseOfSimulatedSleepsTakesItsLength) {
    platform::sim::reset();
    platform::sim::useVirtualSleeps(true);
    const std::atomic<std::uint32_t> abandon{0};
    const auto start = platform::sim::now();
    Pacer pacer{abandon};
    pacer.Pause(60000);
    const auto elapsed = platform::sim::now() - start;
    EXPECT_GE(elapsed, 60s);
    EXPECT_LT(elapsed, 60s + std::chrono::milliseconds(Pacer::kAbandonCheckMs));
    platform::sim::reset();
}

// Each pause's end against the schedule (start + k pauses), and the time it
// spent yielding; on the fake clock.
struct Paced {
    std::vector<std::chrono::microseconds> late;
    std::vector<std::chrono::microseconds> yielded;
};
Paced PaceOnTheFakeClock(std::uint32_t pauseMs, int pauses) {
    Pacer pacer = engine_test::FakePacer();
    const auto start = g_fake.now;
    Paced paced;
    for (int k = 1; k <= pauses; ++k) {
        const auto yieldedBefore = g_fake.yielded;
        pacer.Pause(pauseMs);
        paced.late.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
            g_fake.now - start - std::chrono::milliseconds(pauseMs) * k));
        paced.yielded.push_back(g_fake.yielded - yieldedBefore);
    }
    return paced;
}

// A steady lateness, once learned, is taken off the timer's setting: the
// pauses end on their deadlines (to one yield) without yielding, except by
// what is beyond the largest margin, kMaxMargin. The credit a sequence
// gathers pause by pause lets the margin reach the lateness; before that
// no pause ends early.
TEST_F(PacerTest, LearnsHowLateTheTimerWakes) {
    struct Case {
        std::chrono::microseconds timerLate;
        std::uint32_t pauseMs;
        std::chrono::microseconds endsLate;  // once learned
    };
    for (const Case c : {Case{300us, 20, 0us}, Case{1000us, 40, 0us}, Case{900us, 100, 0us},
                         Case{3000us, 20, 0us}, Case{9000us, 1000, 5000us}}) {
        g_fake = FakeTime{};
        g_fake.overshoot = c.timerLate;
        const Paced paced = PaceOnTheFakeClock(c.pauseMs, 50);
        const auto label = ::testing::Message()
                           << c.timerLate.count() << "us late, " << c.pauseMs << " ms pauses";
        EXPECT_EQ(paced.late.front(), c.timerLate) << label << ": nothing learned yet";
        for (std::size_t k = 0; k < paced.late.size(); ++k) {
            EXPECT_GE(paced.late[k], c.endsLate) << label << ", pause " << k;
            if (k >= 10) {
                EXPECT_LT(paced.late[k], c.endsLate + g_fake.yieldStep) << label << ", pause " << k;
                EXPECT_EQ(paced.yielded[k], 0us) << label << ", pause " << k;
            }
        }
    }
}

// Where the timer's lateness varies, waking early enough for the late wakes
// means yielding through the prompt ones: a sequence yields at most its
// share of the time it paused (to one yield's overrun), and where that is
// not enough pauses end late instead.
TEST_F(PacerTest, YieldingStaysWithinItsShareOfThePauses) {
    struct Case {
        std::vector<std::chrono::microseconds> pattern;  // of lateness, repeated
        std::uint32_t pauseMs;
    };
    for (const Case& c : {Case{{0us, 3000us}, 20}, Case{{0us, 0us, 0us, 2500us}, 50},
                          Case{{100us, 1500us, 400us}, 40}}) {
        g_fake = FakeTime{};
        for (int i = 0; i < 200; ++i) {
            g_fake.lateness.insert(g_fake.lateness.end(), c.pattern.begin(), c.pattern.end());
        }
        const Paced paced = PaceOnTheFakeClock(c.pauseMs, 200);
        const auto share = std::chrono::microseconds(c.pauseMs * 1000 / Pacer::kPausePerSpin);
        std::chrono::microseconds yielded{0};
        int endedLate = 0;
        for (std::size_t k = 0; k < paced.late.size(); ++k) {
            yielded += paced.yielded[k];
            EXPECT_LE(yielded, share * static_cast<int>(k + 1) + g_fake.yieldStep)
                << c.pauseMs << " ms pauses, pause " << k;
            EXPECT_GE(paced.late[k], 0us);
            endedLate += paced.late[k] >= g_fake.yieldStep ? 1 : 0;
        }
        EXPECT_GT(yielded, 0us) << c.pauseMs << " ms pauses";
        EXPECT_GT(endedLate, 0) << c.pauseMs << " ms pauses";
    }
}

// The margin is a high percentile of the last wakes: one stall among them
// costs its own pause only; a timer that has become later is followed at
// once; one that has become prompt again is followed once the late wakes
// have aged out of the window.
TEST_F(PacerTest, MarginFollowsTheRecentWakes) {
    std::vector<std::chrono::microseconds> script(40, 200us);
    script[20] = 8000us;  // a stall
    g_fake.lateness = script;
    g_fake.lateness.insert(g_fake.lateness.end(), 10, 400us);
    g_fake.overshoot = 50us;
    const Paced paced = PaceOnTheFakeClock(40, 40 + 10 + engine::WakeLateness::kWakes + 5);
    EXPECT_GE(paced.late[20], 7800us);
    for (std::size_t k = 21; k < 40; ++k) {
        EXPECT_LT(paced.late[k], g_fake.yieldStep) << k;
        EXPECT_LE(paced.yielded[k], 200us) << k << ": the stall left out";
    }
    // Later now: two wakes at 400 us (the first 200 us late) and it is followed.
    EXPECT_GE(paced.late[40], 200us);
    for (std::size_t k = 42; k < 50; ++k) {
        EXPECT_LT(paced.late[k], g_fake.yieldStep) << k;
    }
    // Prompt again: the margin falls to the timer's 50 us within one window.
    for (std::size_t k = 50 + engine::WakeLateness::kWakes; k < paced.late.size(); ++k) {
        EXPECT_LT(paced.late[k], g_fake.yieldStep) << k;
        EXPECT_LE(paced.yielded[k], 50us) << k;
    }
}

// A timer that wakes early (Wine's do) is set again for the rest: no pause
// ends before its deadline.
TEST_F(PacerTest, EarlyWakeIsSetAgain) {
    g_fake.lateness = {-2000us, 0us, -300us};
    const Paced paced = PaceOnTheFakeClock(20, 3);
    for (const auto late : paced.late) {
        EXPECT_GE(late, 0us);
        EXPECT_LT(late, g_fake.yieldStep);
    }
    EXPECT_EQ(g_fake.waits, (std::vector<std::chrono::microseconds>{20ms, 2ms, 20ms, 300us, 20ms}));
}

// Where the timer is not high-resolution, the timer resolution is raised
// from the first pause to the end of the sequence, and only then: an idle
// thread changes nothing system-wide.
TEST(PacerOnThePlatformClock, RaisesTheTimerResolutionOnlyWhileACoarseTimerPaces) {
    for (const bool coarse : {false, true}) {
        platform::sim::reset();
        platform::sim::useVirtualSleeps(true);
        platform::sim::useCoarseTimers(coarse);
        {
            const auto start = platform::sim::now();
            Pacer pacer;
            EXPECT_EQ(platform::sim::timerResolutionRaises(), 0) << coarse;
            for (int i = 0; i < 10; ++i) {
                pacer.Pause(20);
            }
            EXPECT_EQ(platform::sim::timerResolutionRaises(), coarse ? 1 : 0);
            // On the millisecond tick, not the 15.6 ms one.
            EXPECT_GE(platform::sim::now() - start, 200ms);
            EXPECT_LT(platform::sim::now() - start, 200ms + 15ms) << coarse;
        }
        EXPECT_EQ(platform::sim::timerResolutionRaises(), 0) << coarse;
    }
    platform::sim::reset();
}

TEST_F(PacerTest, ZeroDoesNotWait) {
    pacer_.Pause(0);
    pacer_.Pause(0);
    EXPECT_TRUE(g_fake.waits.empty());
}

}  // namespace
