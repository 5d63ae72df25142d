#include "engine/settings_key.h"

#include <utility>

namespace engine {

SettingsKey SettingsKey::Open(std::u16string_view path) {
    return SettingsKey(platform::RegistryKey::open(path, kSettingsAccess));
}

SettingsKey SettingsKey::Create(std::u16string_view path) {
    return SettingsKey(platform::RegistryKey::create(path, kSettingsAccess));
}

platform::RegistryKey::QueryResult SettingsKey::Read(std::u16string_view name,
                                                     std::span<std::byte> target) const {
    if (!key_) {
        return {};
    }
    return key_.query(name, target);
}

void SettingsKey::WriteBinary(std::u16string_view name, std::span<const std::byte> data) const {
    if (key_) {
        key_.set(name, platform::RegType::Binary, data);
    }
}

void SettingsKey::WriteDword(std::u16string_view name, std::uint32_t value) const {
    if (key_) {
        key_.set(name, platform::RegType::Dword, std::as_bytes(std::span(&value, 1)));
    }
}

}  // namespace engine
