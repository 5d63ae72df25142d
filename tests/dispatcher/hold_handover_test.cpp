// Hold keys: one key held down with its own typematic repeat, and the hand-
// over from one held key to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "support/agent_window_fixture.h"
#include "support/key_transcript.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;

constexpr std::uint32_t kRelease = 0x80000000u;
constexpr std::uint8_t kA = 0x41;
constexpr std::uint8_t kB = 0x42;

bool IsUp(const KeyEvent& e) {
    return (e.flags & platform::kKeyEventKeyUp) != 0;
}

class HoldKeys : public agent_window_test::AgentWindowFixture {
  protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        Slot(0, 0).action = engine::ActionHoldKey;
        SetSteps(Slot(0, 0), {{kA, 0, 1}});
        Slot(0, 1).action = engine::ActionHoldKey;
        SetSteps(Slot(0, 1), {{kB, 0, 1}});
        Start();
    }

    // Waits until the last recorded event is vk going up.
    static bool WaitForUp(std::uint8_t vk) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto events = platform::sim::keyEvents();
            if (!events.empty() && events.back().vk == vk && IsUp(events.back())) {
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
};

TEST_F(HoldKeys, AHeldKeyRepeatsLikeATypematicKeyUntilItsRelease) {
    Event(0xD0);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(3, 5s));
    Event(0xD0 | kRelease);
    ASSERT_TRUE(WaitForUp(kA));
    // Repeated key-downs of a alone, then its one key-up. (The typematic
    // timing is the worker's, measured by the benchmarks.)
    const auto events = platform::sim::keyEvents();
    ASSERT_GE(events.size(), 3u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].vk, kA);
        EXPECT_EQ(IsUp(events[i]), i + 1 == events.size()) << test_support::FormatKeyEvents(events);
    }
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(platform::sim::keyEvents().size(), events.size()) << "nothing after the release";
}

TEST_F(HoldKeys, ASecondHoldKeyEndsTheFirstHoldBeforeItsOwnStarts) {
    Event(0xD0);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(2, 5s)) << "a repeats";
    Event(0xD1);  // b pressed while a is held
    const auto firstB = [] {
        const auto events = platform::sim::keyEvents();
        return std::find_if(events.begin(), events.end(),
                            [](const KeyEvent& e) { return e.vk == kB; }) != events.end();
    };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!firstB() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    // a is let go before b goes down, and a repeats no more.
    auto events = platform::sim::keyEvents();
    const auto bDown =
        std::find_if(events.begin(), events.end(), [](const KeyEvent& e) { return e.vk == kB; });
    ASSERT_NE(bDown, events.end());
    ASSERT_NE(bDown, events.begin());
    EXPECT_EQ(std::prev(bDown)->vk, kA);
    EXPECT_TRUE(IsUp(*std::prev(bDown))) << test_support::FormatKeyEvents(events);
    const auto bAt = bDown - events.begin();

    // Letting go of a does not end b's hold: b still repeats afterwards.
    Event(0xD0 | kRelease);
    const std::size_t atRelease = platform::sim::keyEvents().size();
    ASSERT_TRUE(platform::sim::waitForKeyEvents(atRelease + 2, 5s));
    Event(0xD1 | kRelease);
    ASSERT_TRUE(WaitForUp(kB));
    std::this_thread::sleep_for(120ms);
    events = platform::sim::keyEvents();
    EXPECT_EQ(std::count_if(events.begin() + bAt, events.end(),
                            [](const KeyEvent& e) { return e.vk == kA; }),
              0)
        << test_support::FormatKeyEvents(events);
    EXPECT_TRUE(test_support::NoKeyLeftDown(events));
}

TEST_F(HoldKeys, AHoldPressedAndReleasedBehindAnotherNeverSticks) {
    // a pressed and let go, b pressed at once: whatever the worker has seen
    // by then, both end and b runs until its own release.
    Event(0xD0);
    Event(0xD0 | kRelease);
    Event(0xD1);
    std::this_thread::sleep_for(600ms);
    Event(0xD1 | kRelease);
    ASSERT_TRUE(WaitForUp(kB));
    std::this_thread::sleep_for(120ms);
    const auto events = platform::sim::keyEvents();
    EXPECT_TRUE(test_support::NoKeyLeftDown(events));
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [](const KeyEvent& e) { return e.vk == kB && !IsUp(e); }),
              2)
        << "b held and repeated:\n"
        << test_support::FormatKeyEvents(events);
}

}  // namespace
