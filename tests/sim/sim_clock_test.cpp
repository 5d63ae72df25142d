// The manual clock: only the thread that took it moves time, and every other
// thread's sleep lasts until the clock has passed its end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sim/sim_control.h"
#include "platform/threads.h"

namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;

class SimManualClock : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        sim::useManualClock(true);
    }
    void TearDown() override { sim::reset(); }

    // Polls real time for what another thread does on its own.
    template <class Pred>
    static bool Eventually(Pred pred) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(100us);
        }
        return true;
    }
};

TEST_F(SimManualClock, AnotherThreadSleepsUntilTheClockPassesItsEnd) {
    std::atomic<platform::ThreadId> sleeper{0};
    std::atomic<bool> woke{false};
    std::thread thread([&] {
        sleeper.store(platform::currentThreadId());
        platform::sleepMs(100);
        woke.store(true);
    });
    ASSERT_TRUE(Eventually([&] { return sleeper.load() != 0; }));
    ASSERT_TRUE(Eventually([&] { return sim::threadWaitsForClock(sleeper.load()); }));
    EXPECT_TRUE(sim::threadIdle(sleeper.load()));

    sim::advanceTime(60ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke.load()) << "woke before its end";
    EXPECT_TRUE(sim::threadWaitsForClock(sleeper.load()));

    sim::advanceTime(40ms);
    EXPECT_TRUE(Eventually([&] { return woke.load(); }));
    thread.join();
}

TEST_F(SimManualClock, TheDriversOwnSleepPassesAtOnceAndMovesTheClock) {
    const auto before = sim::now();
    const auto realBefore = std::chrono::steady_clock::now();
    platform::sleepMs(5000);
    EXPECT_EQ(sim::now() - before, 5000ms);
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, 1s);
}

// Waiting for a thread that sleeps, the driver lets time pass: the wait ends
// with the thread, and a timeout is reckoned on the clock.
TEST_F(SimManualClock, TheDriverWaitingForAnObjectLetsTimePass) {
    struct Pause {
        static std::uint32_t Run(void*) {
            platform::sleepMs(200);
            return 0;
        }
    };
    const platform::CreatedThread sleeping = platform::createThread(&Pause::Run, nullptr, 0);
    ASSERT_TRUE(sleeping.handle);
    const auto before = sim::now();
    EXPECT_EQ(platform::waitForSingleObject(sleeping.handle.get(), 100),
              platform::WaitResult::Timeout);
    EXPECT_GE(sim::now() - before, 100ms);
    EXPECT_EQ(platform::waitForSingleObject(sleeping.handle.get(), platform::kInfinite),
              platform::WaitResult::Signaled);
    EXPECT_GE(sim::now() - before, 200ms);
}

// A thread stopped in a long pause ends at its pause's end: the clock goes
// there at once instead of a millisecond at a time (ten minutes would take
// the driver at least half a minute of moments). Time still passes exactly
// as far as the sleep asks.
TEST_F(SimManualClock, TheDriverWaitingForASleepingThreadPassesToTheSleepsEnd) {
    struct LongPause {
        std::atomic<sim::Clock::rep> startedAt{0};
        static std::uint32_t Run(void* parameter) {
            auto& pause = *static_cast<LongPause*>(parameter);
            pause.startedAt.store(sim::now().time_since_epoch().count());
            platform::sleepMs(10 * 60 * 1000);
            return 0;
        }
    };
    LongPause pause;
    const platform::CreatedThread sleeping = platform::createThread(&LongPause::Run, &pause, 0);
    ASSERT_TRUE(sleeping.handle);
    const auto realBefore = std::chrono::steady_clock::now();
    const auto before = sim::now();
    EXPECT_EQ(platform::waitForSingleObject(sleeping.handle.get(), 5 * 60 * 1000),
              platform::WaitResult::Timeout);
    EXPECT_GE(sim::now() - before, 5min);
    EXPECT_LT(sim::now() - before, 5min + 2ms) << "went past the timeout";
    EXPECT_EQ(platform::waitForSingleObject(sleeping.handle.get(), platform::kInfinite),
              platform::WaitResult::Signaled);
    const sim::Clock::time_point started{sim::Clock::duration(pause.startedAt.load())};
    EXPECT_GE(sim::now() - started, 10min);
    // A millisecond per moment still passes while the woken thread ends.
    EXPECT_LT(sim::now() - started, 10min + 1s) << "went far past the sleep's end";
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, 10s);
}

// The observer's wait for a thread to come to rest: it ends when the thread
// sleeps on the clock, and not while the thread keeps running.
TEST_F(SimManualClock, WaitUntilThreadIdleEndsWhenTheThreadRests) {
    std::atomic<platform::ThreadId> id{0};
    std::atomic<bool> rest{false};
    std::atomic<bool> done{false};
    std::thread thread([&] {
        id.store(platform::currentThreadId());
        while (!rest.load()) {
            std::this_thread::yield();
        }
        platform::sleepMs(100);
        done.store(true);
    });
    ASSERT_TRUE(Eventually([&] { return id.load() != 0; }));
    EXPECT_FALSE(sim::waitUntilThreadIdle(id.load(), 20ms)) << "a running thread is not idle";
    rest.store(true);
    EXPECT_TRUE(sim::waitUntilThreadIdle(id.load(), 10s));
    EXPECT_TRUE(sim::threadWaitsForClock(id.load()));
    sim::advanceTime(100ms);
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
    thread.join();
}

}  // namespace
