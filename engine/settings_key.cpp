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

namespace {

// RegQueryValueExW leaves a too-small buffer undefined, and the value may
// grow between a size query and the read: reads go to a scratch buffer, and
// only a whole read is passed on. Kept from read to read: the same large
// records are read again at every lighting change.
std::span<std::byte> Scratch(std::size_t size) {
    thread_local std::vector<std::byte> scratch;
    if (scratch.size() < size) {
        scratch.resize(size);
    }
    return std::span(scratch.data(), size);
}

bool Whole(const platform::RegistryKey::QueryResult& result, std::size_t size) {
    return result.status == platform::RegStatus::Success && result.size != 0 && result.size <= size;
}

}  // namespace

platform::RegistryKey::QueryResult SettingsKey::Read(std::u16string_view name,
                                                     std::span<std::byte> target) const {
    if (!key_) {
        return {};
    }
    const std::span<std::byte> scratch = Scratch(target.size());
    const auto result = key_.query(name, scratch);
    if (Whole(result, target.size())) {
        std::memcpy(target.data(), scratch.data(), result.size);
    }
    return result;
}

std::span<const std::byte> SettingsKey::ReadAside(std::u16string_view name,
                                                  std::size_t maxSize) const {
    if (!key_) {
        return {};
    }
    const std::span<std::byte> scratch = Scratch(maxSize);
    const auto result = key_.query(name, scratch);
    return Whole(result, maxSize) ? scratch.first(result.size) : std::span<const std::byte>{};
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
