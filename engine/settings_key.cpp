#include "engine/settings_key.h"

#include <algorithm>
#include <utility>
#include <vector>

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
    // RegQueryValueExW leaves a too-small buffer undefined, and the value may
    // grow between a size query and the read: only a whole read reaches target.
    std::vector<std::byte> scratch(target.size());
    const auto result = key_.query(name, scratch);
    if (result.status == platform::RegStatus::Success && result.size <= scratch.size()) {
        std::copy_n(scratch.begin(), result.size, target.begin());
    }
    return result;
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
