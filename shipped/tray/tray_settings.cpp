/*
 * Reads the stored configuration into an AgentView and stores the few settings the tray can
 * change. Records are read through engine::SettingsKey, and values are written through a
 * platform::RegistryKey. A whole configuration may also be stored under a profile's name, so the
 * reader lets the current profile's copy override "config", and the agent switch is written to the
 * copies as well as to "config". The hidden flag of the icon lives apart, in the parent key.
 */
#include "shipped/tray/tray_settings.h"

#include <memory>
#include <span>

#include "companions/companion_names.h"
#include "engine/config_block.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/registry.h"

namespace tray {

namespace {

constexpr std::u16string_view kConfigValue = u"config";
constexpr std::u16string_view kDevicePlugValue = u"DevicePlug";

// A missing or unreadable value gives nullopt, which leaves the choice of default to the caller.
std::optional<std::uint32_t> ReadDword(const engine::SettingsKey& key, std::u16string_view name) {
    std::uint32_t value = 0;
    if (key.ReadRecord(name, value).status != platform::RegStatus::Success) {
        return std::nullopt;
    }
    return value;
}

// The whole stored record, or nothing: a value of another size is no
// configuration.
bool ReadConfig(const engine::SettingsKey& key, std::u16string_view name,
                engine::ConfigBlock& config) {
    const auto result = key.ReadRecord(name, config);
    return result.status == platform::RegStatus::Success && result.size == sizeof config;
}

bool Write(const platform::RegistryKey& key, std::u16string_view name, platform::RegType type,
           std::span<const std::byte> data) {
    return key.set(name, type, data) == platform::RegStatus::Success;
}

}  // namespace

std::optional<AgentView> ReadStoredView() {
    const engine::SettingsKey key = engine::SettingsKey::Open();
    if (!key) {
        return std::nullopt;
    }
    auto config = std::make_unique<engine::ConfigBlock>();
    if (!ReadConfig(key, kConfigValue, *config)) {
        return std::nullopt;
    }
    AgentView view;
    // Still unchecked at this point: both numbers are brought into range further down, once the
    // final configuration is known.
    view.currentProfile = ReadDword(key, engine::kCurrentProfileValue).value_or(0);
    view.currentMode = ReadDword(key, engine::kCurrentModeValue).value_or(0);
    // The agent loads a copy stored under the current profile's name over
    // "config"; its switch is the one in force.
    if (engine::IsValidProfile(view.currentProfile)) {
        // The index comes straight from the registry, so it may be used on the array only after
        // IsValidProfile.
        const engine::BoundedText name =
            engine::TextView(config->profiles[view.currentProfile].name);
        auto copy = std::make_unique<engine::ConfigBlock>();
        // An empty name is skipped because the registry takes it for the key's default value. If
        // the copy is missing or of another size, "config" stays in force.
        if (name.size() > 0 && ReadConfig(key, name.view(), *copy)) {
            config = std::move(copy);
        }
    }
    // Taken after the possible swap, so the names and the count come from the same record.
    const std::uint32_t count = engine::ClampedProfileCount(*config);
    for (std::uint32_t index = 0; index < count; ++index) {
        view.profiles.emplace_back(engine::TextView(config->profiles[index].name).view());
    }
    // With 3 profiles a stored 5 becomes 0. With none the index is 0 as well, so users of the view
    // must still check it against the list.
    if (view.currentProfile >= count) {
        view.currentProfile = 0;
    }
    if (view.currentMode > 2) {
        view.currentMode = 0;
    }
    view.disabled = config->agentDisabled != 0;
    view.attached = ReadDword(key, kDevicePlugValue).value_or(0) != 0;
    return view;
}

bool StoreCurrentProfile(std::uint32_t index) {
    const auto key = platform::RegistryKey::open(engine::kSettingsKeyPath, engine::kSettingsAccess);
    // The key is opened, not created: without a settings key this returns false and makes none.
    return key && Write(key, engine::kCurrentProfileValue, platform::RegType::Dword,
                        std::as_bytes(std::span(&index, 1)));
}

bool StoreAgentDisabled(bool disabled) {
    const auto raw = platform::RegistryKey::open(engine::kSettingsKeyPath, engine::kSettingsAccess);
    const engine::SettingsKey key = engine::SettingsKey::Open();
    auto config = std::make_unique<engine::ConfigBlock>();
    if (!raw || !key || !ReadConfig(key, kConfigValue, *config)) {
        return false;
    }
    const std::uint32_t word = disabled ? 1 : 0;
    bool stored = true;
    // One buffer serves all the copies; it is written back only after a read that filled it whole.
    auto copy = std::make_unique<engine::ConfigBlock>();
    const std::uint32_t count = engine::ClampedProfileCount(*config);
    for (std::uint32_t index = 0; index < count; ++index) {
        const engine::BoundedText name = engine::TextView(config->profiles[index].name);
        // A profile that is itself named "config" is passed over here, as that value is written
        // last from the block already loaded.
        if (name.size() > 0 && name.view() != kConfigValue && ReadConfig(key, name.view(), *copy)) {
            copy->agentDisabled = word;
            // Write stands before stored in the condition so that an earlier failure does not skip
            // it: the remaining copies are still updated, and the result stays false.
            stored = Write(raw, name.view(), platform::RegType::Binary,
                           std::as_bytes(std::span(copy.get(), 1))) &&
                     stored;
        }
    }
    config->agentDisabled = word;
    // Again the write comes first, so "config" takes the new switch even when a copy failed.
    return Write(raw, kConfigValue, platform::RegType::Binary,
                 std::as_bytes(std::span(config.get(), 1))) &&
           stored;
}

bool StoreTrayHidden(bool hidden) {
    // Created if need be, so the choice can be stored before the key exists.
    const auto key = platform::RegistryKey::create(engine::kParentKeyPath, engine::kSettingsAccess);
    const std::uint32_t value = hidden ? 1 : 0;
    return key && Write(key, companions::kDisableTrayValue, platform::RegType::Dword,
                        std::as_bytes(std::span(&value, 1)));
}

bool TrayHidden() {
    const engine::SettingsKey key = engine::SettingsKey::Open(engine::kParentKeyPath);
    // A missing key or value means the icon is shown.
    return key && ReadDword(key, companions::kDisableTrayValue).value_or(0) != 0;
}

}  // namespace tray
