// The thread's timer, yielding, and the timer resolution: what a pacer
// builds its precise waits from.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/threads.h"
#include "probe.h"

namespace {

using namespace std::chrono_literals;

// Under Wine a timer may wake a little early (its waits are served in whole
// milliseconds); a caller reckons on the clock and waits again.
constexpr auto kEarlyAllowed = 3ms;

TEST(TimerContract, TimerWaitLetsItsSpanPass) {
    for (const auto span : {1000us, 5000us, 20000us}) {
        const auto start = platform::monotonicNow();
        platform::timerWait(span);
        EXPECT_GE(platform::monotonicNow() - start, span - kEarlyAllowed) << span.count() << " us";
    }
}

// Yielding with nothing else to run returns, so a wait on the clock ends.
TEST(TimerContract, YieldingUntilTheClockPassesADeadlineEnds) {
    const auto deadline = platform::monotonicNow() + 2ms;
    std::uint64_t yields = 0;
    while (platform::monotonicNow() < deadline) {
        platform::yieldProcessor();
        ++yields;
    }
    EXPECT_GT(yields, 0u);
}

// A thread whose timer is made while the high-resolution flag is refused
// has an ordinary one, and its waits still end.
TEST(TimerContract, WithoutTheHighResolutionTimerWaitsStillEnd) {
    contract::useCoarseTimers(true);
    struct Seen {
        bool highResolution = true;
        std::chrono::steady_clock::duration waited{};
    } seen;
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& s = *static_cast<Seen*>(p);
            s.highResolution = platform::highResolutionTimer();
            const auto start = platform::monotonicNow();
            platform::timerWait(5ms);
            platform::sleepMs(5);
            s.waited = platform::monotonicNow() - start;
            return 0;
        },
        &seen, 0);
    ASSERT_TRUE(thread.handle);
    ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000),
              platform::WaitResult::Signaled);
    contract::useCoarseTimers(false);
    EXPECT_FALSE(seen.highResolution);
    EXPECT_GE(seen.waited, 10ms - kEarlyAllowed);
}

// A raise is held until reset or destroyed, moves with its owner, and
// raises may overlap (each thread that paces holds its own).
TEST(TimerContract, TimerResolutionRaiseIsHeldByItsOwner) {
    platform::FineTimerResolution first = platform::raiseTimerResolution();
    ASSERT_TRUE(first);
    platform::FineTimerResolution second = platform::raiseTimerResolution();
    ASSERT_TRUE(second);
    platform::FineTimerResolution moved = std::move(first);
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_TRUE(moved);
    moved.reset();
    EXPECT_FALSE(moved);
    second = platform::FineTimerResolution{};
    EXPECT_FALSE(second);
}

}  // namespace
