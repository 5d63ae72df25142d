// The precise sleep: never shorter than asked, on any thread, and a thread
// that slept still ends cleanly (its timer is released at thread exit).
#include <gtest/gtest.h>

#include <chrono>

#include "platform/threads.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PreciseSleep, NeverEndsBeforeTheAskedTime) {
    for (const std::uint32_t ms : {1u, 2u, 5u, 16u, 20u, 50u}) {
        const auto start = Clock::now();
        platform::sleepMs(ms);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

TEST(PreciseSleep, ThreadsThatSleptEndAndSignal) {
    struct Result {
        Clock::duration slept{};
    };
    for (int round = 0; round < 5; ++round) {
        Result result;
        auto thread = platform::createThread(
            [](void* p) -> std::uint32_t {
                const auto start = Clock::now();
                platform::sleepMs(20);
                platform::sleepMs(5);
                static_cast<Result*>(p)->slept = Clock::now() - start;
                return 0;
            },
            &result, 0);
        ASSERT_TRUE(thread.handle);
        ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000),
                  platform::WaitResult::Signaled)
            << "round " << round;
        EXPECT_GE(result.slept, 25ms) << "round " << round;
    }
}

}  // namespace
