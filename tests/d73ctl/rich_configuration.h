// A configuration that uses every kind of field, stored as the configuration
// program would store it, including bytes only "raw" can carry.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/profile_loader.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "support/settings_registry.h"

namespace d73ctl_test {

// Builds a configuration block and two key tables in memory and stores their raw bytes in the
// settings registry, along with the current profile and mode. Each profile record carries the name
// under which its key table is stored, so these two constants are used both inside the block and
// as value names. A snapshot reads the same values back, and the equality operator at the end lets
// two snapshots be compared.
inline constexpr char16_t kGameSlots[] = u"slots-game";
inline constexpr char16_t kOfficeSlots[] = u"slots-office";
// The values a configuration of this test touches.
inline const std::vector<std::u16string> kStoredValues{u"config", u"currentprofile", u"currentmode",
                                                       kGameSlots, kOfficeSlots};

inline std::unique_ptr<engine::KeySlotTable> GameSlots() {
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    // The first index is the mode and the second the key, both from 0, so [0][0] is M1 G1 and
    // [1][1] further down is M2 G2.
    engine::KeySlot& g1 = table->slots[0][0];
    g1.action = engine::ActionMacro;
    g1.playMode = engine::PlayRepeatCount;
    g1.repeatCount = 3;
    g1.postDelay = 20;
    // The import tests spoil these steps by index: 1 is a key, 2 the delay, 5 the shortcut and 6
    // the key without a name. Moving a step means changing those paths too.
    const engine::MacroStep steps[] = {
        {0xA2, 0, 1},  // LCtrl down
        {'C', 0, 1},  {engine::kStepDelay, 0, 20},  {'C', 0, 0},
        {0xA2, 0, 0}, {engine::ShortcutCopy, 0, 0}, {0xE9, 0, 1},  // no name on a US keyboard
        {0x70, 0, 5},  // F1 released with a value other than 0
    };
    // Copies just the eight steps. The rest of the macro keeps what ResetKeySlots left there.
    std::memcpy(g1.macro, steps, sizeof steps);
    engine::KeySlot& g2 = table->slots[1][1];
    g2.action = engine::ActionLaunch;
    engine::SetText(g2.programPath, u"C:\\Games\\Ünïcode ✓\\run.exe");
    engine::KeySlot& g3 = table->slots[2][2];
    g3.action = engine::ActionHoldKey;
    g3.macro[0] = {' ', 0, 1};
    g3.delayMode = engine::DelayRandom;
    g3.randomDelayMax = 300;
    // Bytes the agent stores but never reads.
    engine::KeySlot& g6 = table->slots[2][5];
    g6.action = 0x39;
    g6.playMode = 7;
    engine::SetText(g6.reservedText, u"kept");
    g6.padding1 = 0xAB;
    g6.macro[0] = {'Z', 0x5A, 1};
    g6.macro[5] = {'Q', 0, 1};  // after the end of the macro
    return table;
}

// Must differ from GameSlots: an import test points both profiles at one slot value and expects a
// refusal because their keys differ.
inline std::unique_ptr<engine::KeySlotTable> OfficeSlots() {
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    engine::KeySlot& g4 = table->slots[0][3];
    g4.action = engine::ActionMacro;
    g4.playMode = engine::PlayToggle;
    g4.macro[0] = {engine::ShortcutLockWorkStation, 0, 0};
    return table;
}

inline std::unique_ptr<engine::ConfigBlock> RichConfig() {
    auto config = std::make_unique<engine::ConfigBlock>();
    // Clears every byte, padding included, so that the stored image has no undefined bytes.
    std::memset(config.get(), 0, sizeof *config);
    config->osdEnabled = 1;
    // Record 57 below also gets a name but stays outside this count. The import test's "1 to 2"
    // range for the current profile rests on it.
    config->profileCount = 2;
    engine::ProfileRecord& game = config->profiles[0];
    engine::SetText(game.name, u"Jeu ✓");
    engine::SetText(game.slotValueName, kGameSlots);
    engine::SetText(game.linkedProgram, u"game.exe");
    game.switchLock = 1;
    // Runs before the single lights are set: light 1 then changes its speed index from 6 to 3,
    // which this loop would otherwise undo.
    for (engine::ModeLightRecord& light : game.modeLights) {
        light.colour = 0x00FF8000;
        light.speedIndex = 6;
    }
    game.modeLights[1].effectOn = 1;
    game.modeLights[1].effectKind = 2;
    game.modeLights[1].speedIndex = 3;
    game.modeLights[2].reserved1 = 0xDEADBEEF;
    engine::ProfileRecord& office = config->profiles[1];
    engine::SetText(office.name, u"Office");
    engine::SetText(office.slotValueName, kOfficeSlots);
    // Text after a name's end, and a record beyond the profile count.
    engine::SetText(office.name, u"Office-old-name");
    // The shorter name has to come second, or the profile would keep the old one.
    engine::SetText(office.name, u"Office");
    engine::SetText(config->profiles[57].name, u"left over");
    return config;
}

// Copies the object's own memory, so the record must be trivially copyable. Callers dereference
// their unique_ptr, since passing the pointer itself would store an address.
template <class Record>
settings_registry::Bytes BytesOf(const Record& record) {
    settings_registry::Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

inline void StoreRichConfiguration() {
    settings_registry::Store(u"config", BytesOf(*RichConfig()));
    settings_registry::Store(kGameSlots, BytesOf(*GameSlots()));
    settings_registry::Store(kOfficeSlots, BytesOf(*OfficeSlots()));
    // The two numbers pass their registry type explicitly, while the three blocks above rely on
    // the default type of Store.
    settings_registry::Store(u"currentprofile", settings_registry::Dword(1),
                             platform::RegType::Dword);
    settings_registry::Store(u"currentmode", settings_registry::Dword(2), platform::RegType::Dword);
}

// Every value a test configuration touches, as stored now.
inline std::vector<settings_registry::Stored> Snapshot() {
    // One entry per name in list order, so two snapshots line up by index.
    std::vector<settings_registry::Stored> values;
    for (const std::u16string& name : kStoredValues) {
        values.push_back(settings_registry::ReadStored(name));
    }
    return values;
}

}  // namespace d73ctl_test

namespace settings_registry {

// Lives in the namespace of Stored so that argument-dependent lookup finds it when std::vector
// compares its elements.
inline bool operator==(const Stored& a, const Stored& b) {
    return a.present == b.present && a.type == b.type && a.data == b.data;
}

}  // namespace settings_registry
