/*
 * Stores the agent's device, lighting, mode, profile and recording values through a SettingsKey
 * opened afresh in each call, so no handle outlives a call; only ReadBackLight hands data back,
 * with failure shown as zeros.
 */
#include "agent/settings.h"

#include "engine/settings_key.h"

namespace agent {

using engine::SettingsKey;

void WriteDevicePlug(std::int32_t value) {
    // The cast keeps the bit pattern, so -1 would be stored as 0xFFFFFFFF.
    SettingsKey::Open().WriteDword(kDevicePlugValue, static_cast<std::uint32_t>(value));
}

void WriteLight(std::int32_t value) {
    SettingsKey::Open().WriteDword(kLightValue, static_cast<std::uint32_t>(value));
}

void ReadBackLight(BackLightBlock& block) {
    const SettingsKey key = SettingsKey::Open();
    // Cleared here too, or the caller's earlier bytes would pass for a stored value.
    if (!key) {
        block.fill(std::byte{0});
        return;
    }
    const auto result = key.Read(kBackLightValue, block);
    if (result.status != platform::RegStatus::Success || result.type != platform::RegType::Binary) {
        // A value of another type may already have been copied in.
        block.fill(std::byte{0});
    }
}

void WriteBackLight(const BackLightBlock& block) {
    SettingsKey::Open().WriteBinary(kBackLightValue, block);
}

void WriteCurrentMode(std::uint32_t mode) {
    SettingsKey::Open().WriteDword(kCurrentModeValue, mode);
}

void WriteCurrentProfile(std::uint32_t profile) {
    SettingsKey::Open().WriteDword(kCurrentProfileValue, profile);
}

void WriteKeySlotTable(std::u16string_view valueName, const engine::KeySlotTable& table) {
    SettingsKey::Open().WriteRecord(valueName, table);
}

void WriteRecordingProgress(const engine::MacroSteps& events, std::uint32_t key, std::uint32_t mode,
                            std::uint32_t stepCount) {
    // One key serves all four writes, which are separate: a reader in between can meet new events
    // beside the old count, which is written last.
    const SettingsKey settings = SettingsKey::Open();
    settings.WriteRecord(kRecordEventsValue, events);
    settings.WriteDword(kRecordKeyValue, key);
    settings.WriteDword(kRecordModeValue, mode);
    settings.WriteDword(kRecordCountValue, stepCount);
}

}  // namespace agent
