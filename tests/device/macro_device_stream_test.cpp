// Macros in the keyboard's own form, under the simulation's US layout.
#include "device/macro_device_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/key_slot.h"
#include "engine/shortcut_code.h"
#include "platform/sim/sim_control.h"
#include "tests/engine/slot_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using engine_test::Step;

// One macro with its play settings and the exact bytes expected for it.
struct StreamCase {
    const char* name;
    std::vector<Step> steps;
    std::uint8_t playMode;
    std::uint16_t repeatCount;
    std::uint16_t postDelay;
    Bytes expected;
};

// A key record is 0x84, usage and state; a delay is 0x87 and a repeat 0x86, each with a 16-bit
// number, high byte first, so 1000 is 0x03 0xE8. The post delay comes after the steps and the
// repeat record ends the stream. The repeat count is used with PlayRepeatCount; PlayOnce with a
// count of 9 still writes 1. A macro whose steps give no bytes gets neither post delay nor repeat.
const std::vector<StreamCase> kStreamCases{
    {"PressAndReleaseOfAThenPostDelay",
     {{65, 1}, {65, 0}},
     engine::PlayOnce,
     9,
     50,
     {0x84, 0x04, 0x01, 0x84, 0x04, 0x00, 0x87, 0x00, 0x32, 0x86, 0x00, 0x01}},
    {"CutIsLeftCtrlWithX",
     {{193, 0}},
     engine::PlayOnce,
     0,
     0,
     {0x84, 0xE0, 0x01, 0x84, 0x1B, 0x01, 0x84, 0x1B, 0x00, 0x84, 0xE0, 0x00, 0x86, 0x00, 0x01}},
    {"DelayIsBigEndian",
     {{255, 1000}},
     engine::PlayOnce,
     0,
     0,
     {0x87, 0x03, 0xE8, 0x86, 0x00, 0x01}},
    {"RepeatCountFive",
     {{65, 1}},
     engine::PlayRepeatCount,
     5,
     0,
     {0x84, 0x04, 0x01, 0x86, 0x00, 0x05}},
    {"RepeatCountZero",
     {{65, 1}},
     engine::PlayRepeatCount,
     0,
     0,
     {0x84, 0x04, 0x01, 0x86, 0x00, 0x00}},
    {"OtherPlayModesRepeatOnce",
     {{65, 1}},
     engine::PlayToggle,
     5,
     0,
     {0x84, 0x04, 0x01, 0x86, 0x00, 0x01}},
    {"KeyStateIsTheValuesLowByte",
     {{66, 0x0102}},
     engine::PlayOnce,
     0,
     0,
     {0x84, 0x05, 0x02, 0x86, 0x00, 0x01}},
    {"StopsAtTheFirstEndStep",
     {{65, 1}, {0, 0}, {66, 1}},
     engine::PlayOnce,
     0,
     0,
     {0x84, 0x04, 0x01, 0x86, 0x00, 0x01}},
    {"SilentCodesBetweenKeysAddNothing",
     {{201, 1}, {65, 1}, {207, 0}},
     engine::PlayOnce,
     0,
     0,
     {0x84, 0x04, 0x01, 0x86, 0x00, 0x01}},
    {"EmptyMacroGivesNoPostDelayOrRepeat", {}, engine::PlayRepeatCount, 5, 50, {}},
    {"OnlySilentCodesGiveNothing",
     {{201, 1}, {204, 0}, {207, 1}},
     engine::PlayRepeatCount,
     5,
     50,
     {}},
};

class MacroDeviceStream : public ::testing::Test {
  protected:
    // The key codes are translated through the simulated keyboard layout, which the reset puts
    // back to its starting state.
    void SetUp() override { platform::sim::reset(); }
    std::unique_ptr<engine::KeySlot> slot = std::make_unique<engine::KeySlot>();
};

TEST_F(MacroDeviceStream, ByteExamples) {
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        *slot = {};
        slot->action = engine::ActionMacro;
        // The slot was cleared first, so the steps after the copied ones are zero, and a zero key
        // code ends the macro.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            slot->macro[i] = {c.steps[i].vk, 0, c.steps[i].value};
        }
        slot->playMode = c.playMode;
        slot->repeatCount = c.repeatCount;
        slot->postDelay = c.postDelay;
        EXPECT_EQ(device::MacroToDeviceStream(*slot), c.expected);
    }
}

// A single shortcut step becomes four key records: modifier down, key down, key up, modifier up.
// With the repeat record that makes 4 * 3 + 3 = 15 bytes.
TEST_F(MacroDeviceStream, EachShortcutIsItsChord) {
    struct Chord {
        std::uint8_t code;
        std::uint8_t modifier;  // HID usages
        std::uint8_t key;
    };
    // Usage 0xE0 is left Ctrl, 0xE2 left Alt and 0xE3 the left GUI key. Code 208, for example,
    // presses left Alt with 0x3D, which is F4.
    constexpr Chord kChords[] = {
        {193, 0xE0, 0x1B}, {194, 0xE0, 0x06}, {195, 0xE0, 0x19}, {196, 0xE0, 0x04},
        {197, 0xE0, 0x09}, {198, 0xE0, 0x11}, {199, 0xE0, 0x13}, {200, 0xE0, 0x16},
        {208, 0xE2, 0x3D}, {209, 0xE3, 0x0F}, {210, 0xE3, 0x08}, {211, 0xE3, 0x15},
        {212, 0xE3, 0x07},
    };
    for (const Chord c : kChords) {
        SCOPED_TRACE(static_cast<int>(c.code));
        engine_test::SetSteps(*slot, {{c.code, 0}});
        const Bytes expected{0x84, c.modifier, 1,          0x84, c.key, 1,    0x84, c.key,
                             0,    0x84,       c.modifier, 0,    0x86,  0x00, 0x01};
        EXPECT_EQ(device::MacroToDeviceStream(*slot), expected);
    }
}

// Shortcuts are the longest steps, at 12 bytes each. The slot's action is left unset, so the
// conversion goes by the steps and not by the action.
TEST_F(MacroDeviceStream, AFullSlotOfShortcutsIsTheLongestStream) {
    // Fills the whole array and leaves no end step, so the conversion has to stop at the end of
    // the slot by itself.
    for (engine::MacroStep& step : slot->macro) {
        step = {engine::ShortcutSave, 0, 0};
    }
    // A post delay of 0 writes no record; any other adds three bytes.
    slot->postDelay = 1;
    const Bytes stream = device::MacroToDeviceStream(*slot);
    EXPECT_EQ(stream.size(), device::kMaxStreamBytes);
    // 1360 * 12 = 16320, plus three bytes each for post delay and repeat, makes 16326. The number
    // is written out so that a change of the constant can't go unnoticed.
    EXPECT_EQ(stream.size(), 1360u * 12 + 6);
}

}  // namespace
