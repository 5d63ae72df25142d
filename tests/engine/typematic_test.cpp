// A held key's typematic repeat on a fake clock whose waits wake late and
// on which sending a key takes time (the hook chain answers first): the
// first repeat 440 ms after the down began, then every 40 ms, neither the
// waits' lateness nor the sending carried into later repeats, and the key up
// at the first check after the release.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/typematic.h"
#include "fake_time.h"

namespace {

using namespace std::chrono_literals;
using engine_test::g_fake;

struct KeyEvent {
    std::chrono::microseconds at;
    bool down;
};

std::vector<KeyEvent> Hold(std::chrono::microseconds overshoot, std::chrono::milliseconds release,
                           std::chrono::microseconds sendTakes) {
    g_fake = engine_test::FakeTime{};
    g_fake.overshoot = overshoot;
    const auto start = g_fake.now;
    const auto since = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(g_fake.now - start);
    };
    std::vector<KeyEvent> events;
    engine::Pacer pacer = engine_test::FakePacer();
    engine::HoldWithTypematicRepeat(
        pacer,
        [&](bool down) {
            events.push_back({since(), down});
            g_fake.now += sendTakes;
        },
        [&] { return since() >= release; });
    return events;
}

TEST(Typematic, RepeatsKeepTheirScheduleWhenWaitsWakeLate) {
    struct Case {
        std::chrono::microseconds overshoot;
        std::chrono::milliseconds release;
        std::size_t repeats;
        std::chrono::microseconds sendTakes = 0us;
    };
    // Released at 1000 ms: repeats at 440, 480, ... 1000; at 120 ms: none;
    // at 450 ms: at 440 and 480, the check between them before the release.
    for (const Case c : {Case{0us, 1000ms, 15}, Case{700us, 1000ms, 15}, Case{1000us, 2000ms, 40},
                         Case{700us, 120ms, 0}, Case{300us, 450ms, 2}, Case{0us, 1000ms, 15, 500us},
                         Case{700us, 1000ms, 15, 900us}}) {
        const auto events = Hold(c.overshoot, c.release, c.sendTakes);
        const auto label = ::testing::Message()
                           << "overshoot " << c.overshoot.count() << "us, release at "
                           << c.release.count() << "ms, send " << c.sendTakes.count() << "us";
        ASSERT_EQ(events.size(), c.repeats + 2) << label;
        EXPECT_TRUE(events.front().down) << label;
        EXPECT_EQ(events.front().at, 0us) << label;
        for (std::size_t i = 1; i <= c.repeats; ++i) {
            const auto due = std::chrono::microseconds(440ms + 40ms * static_cast<int>(i - 1));
            EXPECT_TRUE(events[i].down) << label << ", repeat " << i;
            // Never early, and late by one overshoot at most, never by the
            // sum of them.
            EXPECT_LE(events[i].at - due, c.overshoot) << label << ", repeat " << i;
            EXPECT_GE(events[i].at - due, 0us) << label << ", repeat " << i;
        }
        EXPECT_FALSE(events.back().down) << label;
        // Up at the first check after the release: within one 50 ms poll
        // before the repeats begin, one 40 ms interval after.
        const auto lateness = events.back().at - std::chrono::microseconds(c.release);
        EXPECT_GE(lateness, 0us) << label;
        EXPECT_LE(lateness, std::chrono::microseconds(c.repeats == 0 ? 50ms : 40ms) + c.overshoot +
                                c.sendTakes + 500us)
            << label;
    }
}

}  // namespace
