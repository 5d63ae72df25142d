// Virtual key to scan code, and the key events SendKey makes of it (US
// layout of the simulation).
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/key_synthesis.h"
#include "platform/input.h"
#include "platform/sim/sim_control.h"
#include "support/key_transcript.h"

namespace {

using engine::SendKey;
using engine::VirtualKeyToScan;

struct ScanCase {
    std::uint8_t vk;
    std::uint16_t scan;
};

// Every fixed answer, whatever the layout would say.
TEST(VirtualKeyToScan, FixedKeys) {
    constexpr ScanCase kCases[] = {
        {91, 0x15B}, {92, 0x15C},  {96, 0x52},  {97, 0x4F},   {98, 0x50},   {99, 0x51},
        {100, 0x4B}, {101, 0x4C},  {102, 0x4D}, {103, 0x47},  {104, 0x48},  {105, 0x49},
        {106, 0x37}, {107, 0x4E},  {109, 0x4A}, {110, 0x53},  {111, 0x135}, {144, 0x145},
        {160, 0x2A}, {161, 0x136}, {162, 0x1D}, {163, 0x11D}, {164, 0x38},  {165, 0x138},
    };
    for (const ScanCase c : kCases) {
        EXPECT_EQ(VirtualKeyToScan(c.vk), c.scan) << "vk " << int{c.vk};
    }
}

// The layout's answers: only Cancel, Print Screen and Applications gain the
// extended flag; navigation keys keep their plain codes; an unmapped key is 0.
TEST(VirtualKeyToScan, LayoutKeys) {
    constexpr ScanCase kCases[] = {
        {'A', 0x1E}, {'1', 0x02}, {13, 0x1C},  {108, 0},    // separator: not fixed
        {3, 0x146},  {44, 0x154}, {93, 0x15D},              // extended flag added
        {37, 0x4B},  {38, 0x48},  {39, 0x4D},  {40, 0x50},  // arrows
        {45, 0x52},  {46, 0x53},  {36, 0x47},  {35, 0x4F},  // Insert Delete Home End
        {33, 0x49},  {34, 0x51},                            // page keys
        {7, 0},      {0xFF, 0},                             // no scan code
    };
    for (const ScanCase c : kCases) {
        EXPECT_EQ(VirtualKeyToScan(c.vk), c.scan) << "vk " << int{c.vk};
    }
}

TEST(SendKey, OneEventWithScanAndFlags) {
    struct Case {
        std::uint8_t vk;
        bool down;
        std::uint8_t scan;
        std::uint32_t flags;
    };
    using platform::kKeyEventExtendedKey;
    using platform::kKeyEventKeyUp;
    constexpr Case kCases[] = {
        {165, true, 0x38, kKeyEventExtendedKey},
        {165, false, 0x38, kKeyEventExtendedKey | kKeyEventKeyUp},
        {161, true, 0x36, kKeyEventExtendedKey},
        {'A', true, 0x1E, 0},
        {'A', false, 0x1E, kKeyEventKeyUp},
        {37, true, 0x4B, 0},
        {44, false, 0x54, kKeyEventExtendedKey | kKeyEventKeyUp},
        {7, true, 0, 0},
        {7, false, 0, kKeyEventKeyUp},
    };
    for (const Case c : kCases) {
        platform::sim::reset();
        SendKey(c.vk, c.down);
        const auto events = platform::sim::keyEvents();
        ASSERT_EQ(events.size(), 1u) << "vk " << int{c.vk};
        EXPECT_EQ(events[0].vk, c.vk);
        EXPECT_EQ(events[0].scan, c.scan) << "vk " << int{c.vk};
        EXPECT_EQ(events[0].flags, c.flags) << "vk " << int{c.vk} << (c.down ? " down" : " up");
    }
}

// What the agent's events pressed and did not release is released at the
// end, once each and in key order; after that no key goes down until the
// next start.
TEST(SendKey, EndReleasesEveryKeyLeftDownAndPressesNoMore) {
    const test_support::VirtualTime virtualTime;
    engine::EndKeySynthesis();  // what earlier tests left down
    engine::BeginKeySynthesis();
    platform::sim::reset();
    SendKey(0xA2, true);  // left ctrl, a macro step "down" with no "up"
    SendKey('A', true);
    SendKey('A', false);
    SendKey('B', true);
    SendKey('B', true);  // a typematic repeat: still one key down
    EXPECT_TRUE(engine::AgentHoldsKey('B'));
    EXPECT_FALSE(engine::AgentHoldsKey('A'));

    platform::sim::clearKeyEvents();
    engine::EndKeySynthesis();
    SendKey('C', true);
    SendKey('B', true);
    engine::EndKeySynthesis();
    EXPECT_KEYS(platform::sim::keyEvents(), R"(
        b up
        lctrl up
    )");
    EXPECT_FALSE(engine::AgentHoldsKey('B'));
    EXPECT_FALSE(engine::AgentHoldsKey('C'));

    engine::BeginKeySynthesis();
    platform::sim::clearKeyEvents();
    SendKey('C', true);
    SendKey('C', false);
    EXPECT_KEYS(platform::sim::keyEvents(), R"(
        c down
        c up
    )");
}

}  // namespace
