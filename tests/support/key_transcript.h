// Key events recorded by the simulation, written and compared as a
// transcript: one line per event, the gap since the previous event first.
//
//     ctrl down
//     +50ms c down
//     +50ms c up
//     +50ms ctrl up
//
// A line is "[+<n>ms] <key> down|up [ext]"; "ext" marks the extended-key
// flag. A line without a gap expects none. Blank lines are ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_control.h"

namespace test_support {

// How far a recorded gap may stray from the expected one. Exact by default:
// under VirtualTime a gap is exactly the pause asked for. A test on real
// time says how far it lets a thread be late (a loaded machine or a
// sanitizer delays one by a lot; never early by more than the pacer's
// catch-up of an earlier late wake).
struct GapTolerance {
    std::chrono::milliseconds early{0};
    std::chrono::milliseconds late{0};
};

// For the scope of a test: every sleep returns at once and moves the
// simulated clock on by exactly its length, and nothing else moves it, so
// the key events' times are the pauses the players asked for.
class VirtualTime {
  public:
    VirtualTime() {
        platform::sim::useVirtualSleeps(true);
        platform::sim::freezeRealTime(true);
    }
    ~VirtualTime() {
        platform::sim::freezeRealTime(false);
        platform::sim::useVirtualSleeps(false);
    }
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;
};

// "a", "7", "ctrl", "lwin", "f4", ...; "vk<n>" for keys without a name.
std::string KeyName(std::uint8_t vk);

// The transcript of events, one line each, gaps rounded to milliseconds.
std::string FormatKeyEvents(const std::vector<platform::sim::KeyEvent>& events);

// Success when events match the expected transcript: same keys, directions
// and flags in the same order, every gap within tolerance. On failure the
// message shows both transcripts side by side with the differing lines marked.
::testing::AssertionResult KeysMatch(const std::vector<platform::sim::KeyEvent>& events,
                                     std::string_view expected, GapTolerance tolerance = {});

// The keys that went down in events and whose last event is not an up: what
// would stay down in Windows afterwards.
std::vector<std::uint8_t> KeysLeftDown(const std::vector<platform::sim::KeyEvent>& events);

// Success when no key is left down in events; the failure names the keys
// and shows the transcript.
::testing::AssertionResult NoKeyLeftDown(const std::vector<platform::sim::KeyEvent>& events);

}  // namespace test_support

// EXPECT_KEYS(events, transcript[, tolerance])
#define EXPECT_KEYS(events, ...) EXPECT_TRUE(::test_support::KeysMatch(events, __VA_ARGS__))
