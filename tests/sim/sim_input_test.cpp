// The key-event recorder.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/input.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"

namespace {

using namespace std::chrono_literals;
namespace sim = platform::sim;

// Sends key events through platform::keybdEvent and reads them back from the simulation's record,
// which every test finds empty because SetUp resets it.
class SimInput : public testing::Test {
  protected:
    void SetUp() override { sim::reset(); }
};

TEST_F(SimInput, EventsKeepTheirOrderFlagsAndTimeOfCall) {
    const auto before = sim::now();
    platform::keybdEvent(0x41, 0x1E, 0);
    platform::sleepMs(30);
    platform::keybdEvent(0x41, 0x1E, platform::kKeyEventKeyUp);
    platform::sleepMs(20);
    platform::keybdEvent(0xA5, 0x38, platform::kKeyEventExtendedKey);
    const auto after = sim::now();

    const auto events = sim::keyEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].vk, 0x41);
    EXPECT_EQ(events[1].flags, platform::kKeyEventKeyUp);
    EXPECT_EQ(events[2].vk, 0xA5);
    EXPECT_EQ(events[2].scan, 0x38);
    EXPECT_EQ(events[2].flags, platform::kKeyEventExtendedKey);
    // The first event may not precede `before`, nor the last follow `after`. The gaps below are
    // lower bounds, as a sleep can run longer than asked.
    EXPECT_GE(events[0].time, before);
    EXPECT_LE(events[2].time, after);
    EXPECT_GE(events[1].time - events[0].time, 30ms);
    EXPECT_GE(events[2].time - events[1].time, 20ms);
}

TEST_F(SimInput, WaitingSeesEventsFromAnotherThreadOrTimesOut) {
    // Nothing is recorded yet, so the wait has to use up its 20 ms and give false.
    EXPECT_FALSE(sim::waitForKeyEvents(1, 20ms));
    auto thread = platform::createThread(
        [](void*) -> std::uint32_t {
            platform::sleepMs(10);
            platform::keybdEvent(0x42, 0x30, 0);
            platform::keybdEvent(0x42, 0x30, platform::kKeyEventKeyUp);
            return 0;
        },
        nullptr, 0);
    // Press and release count as two events. The 5 s is a ceiling that is reached only when an
    // event fails to arrive.
    EXPECT_TRUE(sim::waitForKeyEvents(2, 5s));
    EXPECT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000),
              platform::WaitResult::Signaled);
    // Cleared once the thread has ended, so that no late event can land in the emptied record.
    sim::clearKeyEvents();
    EXPECT_TRUE(sim::keyEvents().empty());
}

}  // namespace
