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

// How far a recorded gap may stray from the expected one. Generous on the
// late side: a loaded machine or a sanitizer delays a thread by a lot (over
// 150 ms seen on a busy two-core machine), it never makes it early. How
// late the pacing really is, is the benchmarks' business.
struct GapTolerance {
    std::chrono::milliseconds early{5};
    std::chrono::milliseconds late{500};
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

}  // namespace test_support

// EXPECT_KEYS(events, transcript[, tolerance])
#define EXPECT_KEYS(events, ...) EXPECT_TRUE(::test_support::KeysMatch(events, __VA_ARGS__))
