/*
 * Moves a whole Configuration between memory and the registry's settings key as raw record bytes.
 * Reading takes "config" first, because its profiles name the key slot tables to fetch next.
 * Writing goes the other way: tables, then the named copies, then "config", then the two current
 * choices, stopping at the first failure. The helpers share one convention: a failed query becomes
 * false or nullopt, and Write alone fills in the error text. The backlight level is read
 * separately and depends on none of this.
 */
#include "shipped/profile_formats/settings_store.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "agent/settings.h"
#include "device/device_events.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace profile_formats {

namespace {

std::string Printable(std::u16string_view name) {
    return platform::toUtf8Exact(name).value_or("?");
}

template <class Record>
std::span<std::byte> BytesOf(Record& record) {
    return std::as_writable_bytes(std::span(&record, 1));
}

// Exactly the record's size, so that a short or long value is noticed
// rather than half read.
template <class Record>
bool ReadExact(const platform::RegistryKey& key, std::u16string_view name, Record& record) {
    // The query with an empty buffer fetches the status and size alone, so a value of the wrong
    // size is turned down before the record is touched. The stored type plays no part: size and
    // status decide.
    const auto size = key.query(name, {});
    if (size.status != platform::RegStatus::Success || size.size != sizeof(Record)) {
        return false;
    }
    return key.query(name, BytesOf(record)).status == platform::RegStatus::Success;
}

std::optional<std::uint32_t> ReadDword(const platform::RegistryKey& key, std::u16string_view name) {
    std::uint32_t value = 0;
    if (!ReadExact(key, name, value)) {
        return std::nullopt;
    }
    return value;
}

bool Write(const platform::RegistryKey& key, std::u16string_view name, platform::RegType type,
           std::span<const std::byte> data, std::string& error) {
    const platform::RegStatus status = key.set(name, type, data);
    if (status != platform::RegStatus::Success) {
        error = "cannot write the value \"" + Printable(name) + "\" (error " +
                std::to_string(static_cast<std::int32_t>(status)) + ")";
        return false;
    }
    return true;
}

bool ValueExists(const platform::RegistryKey& key, std::u16string_view name) {
    return key.query(name, {}).status == platform::RegStatus::Success;
}

}  // namespace

std::optional<Configuration> ReadConfiguration(std::string& error) {
    const auto key = platform::RegistryKey::open(engine::kSettingsKeyPath, engine::kSettingsAccess);
    if (!key) {
        error = "no settings stored yet (the agent creates them when it first starts)";
        return std::nullopt;
    }
    Configuration c;
    if (!ReadExact(key, engine::kConfigValue, *c.config)) {
        error = "the stored \"config\" is missing or not a profile table";
        return std::nullopt;
    }
    c.currentProfile = ReadDword(key, engine::kCurrentProfileValue);
    c.currentMode = ReadDword(key, engine::kCurrentModeValue);
    // The clamped count keeps the index inside the profiles array even when the stored count is
    // out of range.
    const std::uint32_t used = engine::ClampedProfileCount(*c.config);
    for (std::uint32_t i = 0; i < used; ++i) {
        const std::u16string name(engine::TextView(c.config->profiles[i].slotValueName).view());
        // Profiles may share a slot value name; the first successful read serves them all.
        if (c.tables.contains(name)) {
            continue;
        }
        // A new table each time round, since a successful read moves it into the map. A table that
        // is missing or of the wrong size is left out of c.tables without failing the read, so
        // callers must expect a profile with no entry there.
        auto table = std::make_unique<engine::KeySlotTable>();
        if (ReadExact(key, name, *table)) {
            c.tables.emplace(name, std::move(table));
        }
    }
    return c;
}

bool WriteConfiguration(const Configuration& c, std::string& error) {
    const auto key =
        platform::RegistryKey::create(engine::kSettingsKeyPath, engine::kSettingsAccess);
    if (!key) {
        error = "cannot open or create the settings key";
        return false;
    }
    // A failure here returns before "config" is written, leaving the tables already stored in
    // place; nothing is rolled back.
    for (const auto& [name, table] : c.tables) {
        if (!Write(key, name, platform::RegType::Binary, std::as_bytes(std::span(table.get(), 1)),
                   error)) {
            return false;
        }
    }
    const auto config = std::as_bytes(std::span(c.config.get(), 1));
    const std::uint32_t used = engine::ClampedProfileCount(*c.config);
    for (std::uint32_t i = 0; i < used; ++i) {
        const std::u16string name(engine::TextView(c.config->profiles[i].name).view());
        // The existence test comes first so that a copy is replaced but never created: a profile
        // whose name has no value in the key gets none here. The whole new config goes into each
        // copy, not just that profile's part.
        if (ValueExists(key, name) && !Write(key, name, platform::RegType::Binary, config, error)) {
            return false;
        }
    }
    if (!Write(key, engine::kConfigValue, platform::RegType::Binary, config, error)) {
        return false;
    }
    // An absent choice counts as success and leaves the stored value as it was; a Configuration
    // read without "currentmode" therefore writes none back.
    const auto dword = [&](std::u16string_view name, const std::optional<std::uint32_t>& value) {
        return !value || Write(key, name, platform::RegType::Dword,
                               std::as_bytes(std::span(&*value, 1)), error);
    };
    return dword(engine::kCurrentProfileValue, c.currentProfile) &&
           dword(engine::kCurrentModeValue, c.currentMode);
}

std::optional<std::uint32_t> ReadBacklightLevel() {
    const auto key = platform::RegistryKey::open(engine::kSettingsKeyPath, engine::kSettingsAccess);
    if (!key) {
        return std::nullopt;
    }
    const auto level = ReadDword(key, agent::kLightValue);
    // The levels count from 0, so a value equal to the count is already out of range.
    if (!level || *level >= device::kBacklightLevels) {
        return std::nullopt;
    }
    return level;
}

}  // namespace profile_formats
