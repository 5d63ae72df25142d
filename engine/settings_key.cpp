#include "engine/settings_key.h"

#include <cstring>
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
    // Kept from read to read: the same large records are read again at
    // every lighting change, and only the bytes a read reports are copied.
    thread_local std::vector<std::byte> scratch;
    if (scratch.size() < target.size()) {
        scratch.resize(target.size());
    }
    const auto result = key_.query(name, std::span(scratch.data(), target.size()));
    if (result.status == platform::RegStatus::Success && result.size != 0 &&
        result.size <= target.size()) {
        std::memcpy(target.data(), scratch.data(), result.size);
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
