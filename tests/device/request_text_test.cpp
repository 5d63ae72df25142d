// What d73standin_ctl prints for the requests of a profile write and a
// colour-cycle step: below each request's bytes, the records by meaning.
#include "tools/driver_standin/request_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/driver_requests.h"
#include "device/profile_writer.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/text_field.h"
#include "tests/device/stand_in_device.h"
#include "tests/engine/slot_builder.h"
#include "tests/support/settings_registry.h"

namespace {

using RequestText = device_test::StandInDeviceTest;

TEST_F(RequestText, ProfileRecordsAndColourStepReadable) {
    auto config = std::make_unique<engine::ConfigBlock>();
    config->profileCount = 1;
    engine::SetText(config->profiles[0].slotValueName, u"slots0");
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::KeySlot& macro = table->slots[1][0];
    macro.action = engine::ActionMacro;
    // Three steps make the 12 bytes listed in the directory below, 4 for each. Keys 65 and 88 are
    // printed as their USB HID usages 04 and 1B; 255 marks a delay, here of 1000 ms.
    engine_test::SetSteps(macro, {{65, 1}, {65, 0}, {255, 1000}});
    macro.playMode = engine::PlayRepeatCount;
    macro.repeatCount = 5;
    table->slots[1][1].action = engine::ActionHoldKey;
    engine_test::SetSteps(table->slots[1][1], {{88, 0}});
    // No action is set, so the directory shows D2 as none, yet its play kind is still sent, as 3.
    table->slots[1][2].playMode = engine::PlayToggle;
    settings_registry::Bytes bytes(sizeof(engine::KeySlotTable));
    std::memcpy(bytes.data(), table.get(), bytes.size());
    // The config holds only the value's name, so the table must be stored under that same name
    // before anything is sent.
    settings_registry::Store(u"slots0", bytes);
    OpenDevice();

    device::SendKeyMode(driver, 1);
    // Profile and mode count from 0 here: index 1 selects slots[1] and is printed as mode 2.
    device::SendMacroDirectory(driver, *config, 0, 1);
    device::SendMacroData(driver, *config, 0, 1);
    device::SendPlayKinds(driver, *config, 0, 1);
    constexpr std::array<std::byte, 9> kStep{std::byte{0x33}, std::byte{0x22}, std::byte{0x11},
                                             std::byte{0xFF}, std::byte{0x01}, std::byte{0x01},
                                             std::byte{0x03}, std::byte{0x81}, std::byte{0xFF}};
    device::SendColourCycleStep(driver, kStep);

    driver_standin::RequestPrinter printer;
    std::vector<std::string> decoded;
    for (const auto& request : standIn->commands()) {
        const auto lines = printer.Lines(request);
        EXPECT_EQ(lines.front().rfind("0x222414 8204 ", 0), 0u) << lines.front();
        decoded.insert(decoded.end(), lines.begin() + 1, lines.end());
    }
    const std::vector<std::string> expected{
        "  key mode 1",
        "  macro directory, mode 2: 6 entries, 13 bytes of data",
        "    D0 macro at 0, 12 bytes",
        "    D1 single key at 12, 1 byte",
        "    D2 none",
        "    D3 none",
        "    D4 none",
        "    D5 none",
        "  macro data, mode 2: 13 bytes",
        "    D0 press 04, release 04, delay 1000 ms, repeat 5",
        "    D1 holds 1B",
        "  play kinds, mode 2: D0=1 D1=1 D2=3 D3=1 D4=1 D5=1",
        "  colour-cycle step: base 33 22 11, target FF 01 01, random 03 81 FF",
    };
    EXPECT_EQ(decoded, expected);
}

}  // namespace
