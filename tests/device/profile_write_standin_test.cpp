// A profile written into the keyboard through the Windows backend: the
// registry, the configuration program's window and the device calls are
// the system's own, the device behind them the stand-in driver served in
// this process. The keyboard's memory is read back by meaning.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "companions/companion_names.h"
#include "device/profile_writer.h"
#include "device/usb_driver.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/settings_key.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "tools/companion_standins/companion_standins.h"
#include "tools/driver_standin/keyboard_records.h"
#include "tools/driver_standin/process_stand_in.h"

namespace {

using driver_standin::StreamRecord;

// Its own value, so that nothing else in the registry is touched.
constexpr char16_t kSlotValue[] = u"D73ProfileWriteStandInTest";

TEST(ProfileWriteUnderWindows, TheStandInHoldsTheProfileAsWritten) {
    auto table = std::make_unique<engine::KeySlotTable>();
    // The first index is the mode, the second the key. Slots that aren't filled stay zero, which
    // the keyboard gets as keys of kind 0x00.
    engine::KeySlot& typed = table->slots[0][0];
    typed.action = engine::ActionMacro;
    typed.macro[0] = {65, 0, 1};
    typed.macro[1] = {65, 0, 0};
    typed.postDelay = 50;
    engine::KeySlot& held = table->slots[0][1];
    held.action = engine::ActionHoldKey;
    held.macro[0] = {65, 0, 0};
    engine::KeySlot& cut = table->slots[2][5];
    cut.action = engine::ActionMacro;
    cut.macro[0] = {engine::ShortcutCut, 0, 0};
    cut.macro[1] = {engine::kStepDelay, 0, 1000};
    cut.playMode = engine::PlayRepeatCount;
    cut.repeatCount = 3;
    // A play mode without an action: it adds no data, but it must still arrive in the list of play
    // kinds.
    table->slots[1][2].playMode = engine::PlayToggle;
    const engine::SettingsKey key = engine::SettingsKey::Create();
    ASSERT_TRUE(key);
    // The writer is given the configuration and not this table, so the table must be in the
    // registry before the write.
    key.WriteRecord(kSlotValue, *table);

    auto config = std::make_unique<engine::ConfigBlock>();
    // Two profiles make index 1 the last valid one.
    config->profileCount = 2;
    engine::SetText(config->profiles[1].slotValueName, kSlotValue);

    // Has to be running before the write starts, since progress reports go to its window while the
    // records are being sent.
    const auto program = companion_standins::StartConfigProgram();
    device::CUSBDriver driver;
    ASSERT_EQ(driver.Open(device::kDevicePath), 1);
    const std::int32_t devicePlugged = 1;
    device::WriteProfileToDevice(driver, *config, 1, devicePlugged);
    driver.Close();

    std::vector<std::pair<platform::WParam, platform::LParam>> progress;
    for (const auto& m : program->received(companions::WM_CONFIG_PROGRESS)) {
        progress.emplace_back(m.wParam, m.lParam);
    }
    // Nine reports follow the three records of each of the three modes, and the tenth follows the
    // final key mode.
    EXPECT_EQ(progress,
              (std::vector<std::pair<platform::WParam, platform::LParam>>{{10, 1},
                                                                          {20, 1},
                                                                          {30, 1},
                                                                          {40, 1},
                                                                          {50, 1},
                                                                          {60, 1},
                                                                          {70, 1},
                                                                          {80, 1},
                                                                          {90, 1},
                                                                          {100, 1}}));
    // The key mode set at the end of a write when the agent isn't disabled.
    EXPECT_EQ(driver.m_lastKeyMode, 48);

    const auto modes = driver_standin::ProcessStandIn().storedModes();
    ASSERT_EQ(modes.size(), 3u);
    const auto first = modes[0].keys();
    ASSERT_EQ(first.size(), 6u);
    // Kind 0x20 is a macro with its own records, 0x10 a held key stored as a single usage, and
    // 0x00 a key without either.
    EXPECT_EQ(first[0].kind, 0x20);
    EXPECT_EQ(first[0].records,
              (std::vector{StreamRecord::Key(0x04, true), StreamRecord::Key(0x04, false),
                           StreamRecord::Delay(50), StreamRecord::Repeat(1)}));
    EXPECT_EQ(first[1].kind, 0x10);
    EXPECT_EQ(first[1].heldUsage, 0x04);

    const auto second = modes[1].keys();
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(modes[1].directory->totalLength, 0);
    for (const auto& k : second) {
        EXPECT_EQ(k.kind, 0x00);
    }
    // PlayToggle is stored as 3, although this mode has no data at all.
    EXPECT_EQ(second[2].playKind, 3);

    const auto third = modes[2].keys();
    ASSERT_EQ(third.size(), 6u);
    EXPECT_EQ(third[5].kind, 0x20);
    // The count isn't part of the play kind: PlayRepeatCount is stored as 1, and the 3 stands in
    // the repeat record that ends the stream.
    EXPECT_EQ(third[5].playKind, 1);
    EXPECT_EQ(third[5].records,
              (std::vector{StreamRecord::Key(0xE0, true), StreamRecord::Key(0x1B, true),
                           StreamRecord::Key(0x1B, false), StreamRecord::Key(0xE0, false),
                           StreamRecord::Delay(1000), StreamRecord::Repeat(3)}));
    // Checks that each key's range lies within the mode's data and cuts no record in two, which
    // wrong offsets or lengths would cause.
    for (const auto& mode : modes) {
        for (const auto& k : mode.keys()) {
            EXPECT_TRUE(k.insideData);
            EXPECT_TRUE(k.wholeRecords);
        }
    }
}

}  // namespace
