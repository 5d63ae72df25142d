/*
 * Fills the agent state from the settings key, or sets up a first profile when the key does not
 * open. Each read decides the next: the config and the current profile index pick a profile
 * record, its name picks a second config, and the same record in that config names the key slots.
 * Reordering the reads would take names from the wrong record. The config is changed in place, but
 * key slots go through the state's own calls, because the worker may be playing from them.
 */
#include "engine/profile_loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/settings_key.h"
#include "engine/string_table.h"

namespace engine {

namespace {

constexpr std::uint16_t kResetRepeatCount = 1;
constexpr std::uint16_t kResetPostDelay = 50;
constexpr std::uint16_t kResetReserved = 50;
constexpr std::uint16_t kResetFixedDelay = 50;
constexpr std::uint16_t kResetRandomDelayMax = 1000;
constexpr std::uint32_t kNewProfileColour = 255;
constexpr std::uint32_t kNewProfileSpeedIndex = 6;

bool Succeeded(const platform::RegistryKey::QueryResult& result) {
    return result.status == platform::RegStatus::Success;
}

// A stored index read over the current one, so that a value shorter than
// four bytes changes only its own low bytes.
template <class Setter>
void ReadIndex(const SettingsKey& key, std::u16string_view name, std::uint32_t current,
               Setter&& set) {
    std::uint32_t value = current;
    // A value of zero length can report Success although Read copied nothing; the setter then gets
    // the current index back.
    if (Succeeded(key.ReadRecord(name, value))) {
        set(value);
    }
}

void ReadExisting(const SettingsKey& key, AgentState& state) {
    key.ReadRecord(kConfigValue, state.config);
    ReadIndex(key, kCurrentProfileValue, state.CurrentProfile(),
              [&](std::uint32_t value) { state.SetCurrentProfile(value); });
    ReadIndex(key, kCurrentModeValue, state.CurrentMode(),
              [&](std::uint32_t value) { state.SetCurrentMode(value); });

    LoadProfileTables(key, state);
}

}  // namespace

void LoadProfileTables(const SettingsKey& key, AgentState& state) {
    // The result is dereferenced without a test, so the current profile must have a record. The
    // reference points into state.config and shows the second config's bytes once that is read,
    // while configName is a copy the read cannot change.
    const ProfileRecord& profile = *ProfileAt(state.config, state.CurrentProfile());
    const BoundedText configName = TextView(profile.name);
    key.ReadRecord(configName.view(), state.config);

    // Read aside and copied in under the slot lock, so the worker never waits
    // for the registry; the name is taken after the profile-named config.
    // Only the bytes read are copied in.
    const BoundedText slotName = TextView(profile.slotValueName);
    // The span lies in this thread's scratch buffer, so no other read may come before the memcpy.
    // Its length is at most sizeof(KeySlotTable), which keeps the copy inside the table.
    const std::span<const std::byte> stored = key.ReadAside(slotName.view(), sizeof(KeySlotTable));
    if (!stored.empty()) {
        state.WithKeySlots(
            [&](KeySlotTable& slots) { std::memcpy(&slots, stored.data(), stored.size()); });
    }
}

namespace {

void CreateFirstProfile(AgentState& state) {
    // If the key cannot be created, the writes below do nothing, but the state is still filled for
    // this run.
    const SettingsKey key = SettingsKey::Create();

    ConfigBlock& config = state.config;
    config.agentDisabled = 0;
    config.osdEnabled = 0;
    config.profileCount = 1;
    ProfileRecord& first = config.profiles[0];
    const std::u16string name = LookupString(kProfileNameSection, kProfileNameItem) + u" 1";
    SetText(first.name, name);
    SetText(first.slotValueName, kFirstSlotValueName);
    for (ModeLightRecord& light : first.modeLights) {
        light.colour = kNewProfileColour;
        light.speedIndex = kNewProfileSpeedIndex;
    }
    state.SetCurrentProfile(0);
    state.SetCurrentMode(0);

    key.WriteRecord(kConfigValue, config);
    key.WriteDword(kCurrentProfileValue, 0);
    key.WriteDword(kCurrentModeValue, 0);

    const auto table = std::make_unique<KeySlotTable>();
    ResetKeySlots(*table);
    state.ReplaceKeySlots(*table);
    key.WriteRecord(kFirstSlotValueName, *table);
}

}  // namespace

void ResetKeySlots(KeySlotTable& table) noexcept {
    // Clears the bytes no assignment below touches too, since the whole table is stored as raw
    // bytes.
    std::memset(&table, 0, sizeof(table));
    for (auto& mode : table.slots) {
        for (std::uint8_t key = 0; key < kKeysPerMode; ++key) {
            KeySlot& slot = mode[key];
            slot.keyIndex = key;
            slot.playMode = PlayOnce;
            slot.repeatCount = kResetRepeatCount;
            slot.postDelay = kResetPostDelay;
            slot.delayMode = DelayFixed;
            slot.reserved = kResetReserved;
            slot.fixedDelay = kResetFixedDelay;
            slot.randomDelayMax = kResetRandomDelayMax;
        }
    }
}

void ResetKeySlots(AgentState& state) {
    const auto table = std::make_unique<KeySlotTable>();
    ResetKeySlots(*table);
    state.ReplaceKeySlots(*table);
}

void LoadProfiles(AgentState& state) {
    const SettingsKey key = SettingsKey::Open();
    if (key) {
        ReadExisting(key, state);
    } else {
        CreateFirstProfile(state);
    }
}

void LoadProfiles() {
    LoadProfiles(TheAgentState());
}

}  // namespace engine
