// The transcript matcher itself: every test area trusts it to fail when
// keys, directions, flags, count or gaps differ.
#include "support/key_transcript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/input.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;

// ctrl down, +50ms c down ext, +52ms c up ext
std::vector<KeyEvent> Recorded() {
    const auto t0 = platform::sim::Clock::time_point{} + 1s;
    return {
        KeyEvent{17, 0x1D, 0, t0},
        KeyEvent{'C', 0x2E, platform::kKeyEventExtendedKey, t0 + 50ms},
        KeyEvent{'C', 0x2E, platform::kKeyEventExtendedKey | platform::kKeyEventKeyUp, t0 + 102ms},
    };
}

TEST(KeyTranscript, FormatsGapsNamesAndFlags) {
    EXPECT_EQ(test_support::FormatKeyEvents(Recorded()),
              "ctrl down\n+50ms c down ext\n+52ms c up ext\n");
}

TEST(KeyTranscript, MatchesOnlyTheSameEventsWithinTheTolerance) {
    struct Case {
        const char* transcript;
        bool matches;
    };
    const Case kCases[] = {
        {"ctrl down\n+50ms c down ext\n+50ms c up ext", true},
        {"\n  ctrl down\n\n  +50ms c down ext\n  +50ms c up ext\n", true},
        {"ctrl down\n+50ms c down ext\n+30ms c up ext", true},   // 22 ms late
        {"ctrl down\n+50ms c down ext\n+60ms c up ext", false},  // 8 ms early
        {"ctrl down\n+50ms c down ext\n+10ms c up ext", false},  // 42 ms late
        {"ctrl down\n+50ms c down\n+50ms c up ext", false},      // flag missing
        {"ctrl down\n+50ms x down ext\n+50ms x up ext", false},  // other key
        {"ctrl down\n+50ms c up ext\n+50ms c up ext", false},    // direction
        {"ctrl down\n+50ms c down ext", false},                  // fewer events
        {"ctrl down\n+50ms c down ext\n+50ms c up ext\nctrl up", false},
        {"+50ms ctrl down\n+50ms c down ext\n+50ms c up ext", false},  // gap on line 1
        {"ctrl pressed", false},                                       // not a transcript
    };
    const test_support::GapTolerance tight{std::chrono::milliseconds(5),
                                           std::chrono::milliseconds(40)};
    for (const Case& c : kCases) {
        EXPECT_EQ(static_cast<bool>(test_support::KeysMatch(Recorded(), c.transcript, tight)),
                  c.matches)
            << c.transcript;
    }
}

}  // namespace
