// Synthesised keys as the system sees them, and the layout answers that the
// key synthesis relies on (US English layout).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "case_names.h"
#include "platform/input.h"
#include "probe.h"

namespace {

using namespace std::chrono_literals;

TEST(InputContract, KeyEventsArriveWithScanAndFlags) {
    contract::KeyCapture capture;
    // Keys with no effect on the desktop: F24 and the right Ctrl key.
    platform::keybdEvent(0x87, 0x76, 0);
    platform::keybdEvent(0x87, 0x76, platform::kKeyEventKeyUp);
    platform::keybdEvent(0xA3, 0x1D, platform::kKeyEventExtendedKey);
    platform::keybdEvent(0xA3, 0x1D, platform::kKeyEventExtendedKey | platform::kKeyEventKeyUp);

    const auto seen = capture.waitFor(4, 2s);
    ASSERT_EQ(seen.size(), 4u);
    const contract::CapturedKey expected[] = {
        {0x87, 0x76, false, false},
        {0x87, 0x76, false, true},
        {0xA3, 0x1D, true, false},
        {0xA3, 0x1D, true, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].vk, expected[i].vk) << "event " << i;
        EXPECT_EQ(seen[i].scan, expected[i].scan) << "event " << i;
        EXPECT_EQ(seen[i].extended, expected[i].extended) << "event " << i;
        EXPECT_EQ(seen[i].up, expected[i].up) << "event " << i;
    }
}

// The keyboard hook tells the agent's own keys from typed ones by this word.
TEST(InputContract, KeysTheAgentSynthesisesCarryItsTag) {
    contract::KeyCapture capture;
    platform::keybdEvent(0x87, 0x76, 0);
    platform::keybdEvent(0x87, 0x76, platform::kKeyEventKeyUp);

    const auto seen = capture.waitFor(2, 2s);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& key : seen) {
        EXPECT_EQ(key.extraInfo, platform::kAgentInputTag);
    }
}

struct MapCase {
    const char* name;
    std::uint32_t code;
    std::uint32_t mapType;
    std::uint32_t expected;
};

class MapVirtualKeyAnswers : public testing::TestWithParam<MapCase> {};

TEST_P(MapVirtualKeyAnswers, UnderTheThreadLayoutAndExplicitly) {
    const MapCase& c = GetParam();
    EXPECT_EQ(platform::mapVirtualKey(c.code, c.mapType), c.expected) << c.name;
    const auto layout = platform::keyboardLayout(0);
    EXPECT_EQ(platform::mapVirtualKeyEx(c.code, c.mapType, layout), c.expected) << c.name;
}

// Virtual key to scan code (type 0) gives the scan without any E0 prefix,
// also for extended keys.
INSTANTIATE_TEST_SUITE_P(
    VirtualKeyToScan, MapVirtualKeyAnswers,
    testing::Values(MapCase{"A", 'A', 0, 0x1E}, MapCase{"Z", 'Z', 0, 0x2C},
                    MapCase{"1", '1', 0, 0x02}, MapCase{"0", '0', 0, 0x0B},
                    MapCase{"Left", 37, 0, 0x4B}, MapCase{"Up", 38, 0, 0x48},
                    MapCase{"Right", 39, 0, 0x4D}, MapCase{"Down", 40, 0, 0x50},
                    MapCase{"Insert", 45, 0, 0x52}, MapCase{"Delete", 46, 0, 0x53},
                    MapCase{"Home", 36, 0, 0x47}, MapCase{"End", 35, 0, 0x4F},
                    MapCase{"PageUp", 33, 0, 0x49}, MapCase{"PageDown", 34, 0, 0x51},
                    MapCase{"LControl", 162, 0, 0x1D}, MapCase{"RControl", 163, 0, 0x1D},
                    MapCase{"Cancel", 3, 0, 0x46},
                    // Windows' US table gives SysRq's scan for Print Screen.
                    MapCase{"Snapshot", 44, 0, 0x54}, MapCase{"Apps", 93, 0, 0x5D},
                    MapCase{"Numpad4", 100, 0, 0x4B}, MapCase{"Numpad0", 96, 0, 0x52},
                    MapCase{"NoScanCode", 0x07, 0, 0}, MapCase{"NoScanCodeE8", 0xE8, 0, 0}),
    contract::CaseName());

// Scan code to left/right-distinguishing virtual key (type 3), with the E0
// prefix in the high byte: this is how the logic tells the arrows from the
// keypad keys that share their scan codes.
INSTANTIATE_TEST_SUITE_P(
    ScanToVirtualKeyEx, MapVirtualKeyAnswers,
    testing::Values(MapCase{"LControl", 0x1D, 3, 162}, MapCase{"RControl", 0xE01D, 3, 163},
                    MapCase{"LAlt", 0x38, 3, 164}, MapCase{"RAlt", 0xE038, 3, 165},
                    MapCase{"LShift", 0x2A, 3, 160}, MapCase{"RShift", 0x36, 3, 161},
                    MapCase{"Left", 0xE04B, 3, 37}, MapCase{"Insert", 0xE052, 3, 45},
                    MapCase{"Delete", 0xE053, 3, 46}, MapCase{"KeypadDivide", 0xE035, 3, 111},
                    MapCase{"A", 0x1E, 3, 'A'}),
    contract::CaseName());

// Scan code to virtual key (type 1) does not tell left from right.
INSTANTIATE_TEST_SUITE_P(ScanToVirtualKey, MapVirtualKeyAnswers,
                         testing::Values(MapCase{"Control", 0x1D, 1, 0x11},
                                         MapCase{"Shift", 0x36, 1, 0x10},
                                         MapCase{"Alt", 0x38, 1, 0x12}, MapCase{"Q", 0x10, 1, 'Q'}),
                         contract::CaseName());

TEST(InputContract, ThreadLayoutIsKnown) {
    EXPECT_NE(platform::keyboardLayout(0), platform::KeyboardLayout::None);
}

}  // namespace
