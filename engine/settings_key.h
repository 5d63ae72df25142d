// The agent's registry keys below HKEY_CURRENT_USER. Every access opens the
// key, acts and lets the SettingsKey close it: no handle is kept between
// operations, because the configuration program writes the same key from its
// own process at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/registry.h"

namespace engine {

inline constexpr std::u16string_view kSettingsKeyPath = u"SOFTWARE\\Quorvel\\GamingDevice\\D73";
inline constexpr std::u16string_view kParentKeyPath = u"SOFTWARE\\Quorvel\\GamingDevice";
// Written by the loader for a new user and by the agent when they change.
inline constexpr std::u16string_view kCurrentProfileValue = u"currentprofile";
inline constexpr std::u16string_view kCurrentModeValue = u"currentmode";
// KEY_READ | KEY_WRITE, for reads as well as writes.
inline constexpr std::uint32_t kSettingsAccess = platform::reg_access::kReadWrite;

class SettingsKey {
  public:
    // RegOpenKeyExW; test with operator bool.
    static SettingsKey Open(std::u16string_view path = kSettingsKeyPath);
    // RegCreateKeyExW (non-volatile, default security).
    static SettingsKey Create(std::u16string_view path = kSettingsKeyPath);

    explicit operator bool() const noexcept { return static_cast<bool>(key_); }

    // Reads a value into target with target's size as the buffer: a larger
    // value fails and copies nothing; a shorter one fills only its own
    // length and leaves the rest of target as it was.
    platform::RegistryKey::QueryResult Read(std::u16string_view name,
                                            std::span<std::byte> target) const;
    // Reads a value of at most maxSize bytes into this thread's scratch
    // buffer, for a caller that copies it on: the bytes stay valid until the
    // thread's next read. Empty on any failure, a larger value included.
    std::span<const std::byte> ReadAside(std::u16string_view name, std::size_t maxSize) const;
    template <class Record>
    platform::RegistryKey::QueryResult ReadRecord(std::u16string_view name, Record& record) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        return Read(name, std::as_writable_bytes(std::span(&record, 1)));
    }

    // Failures are not reported: the agent's writes are fire-and-forget.
    void WriteBinary(std::u16string_view name, std::span<const std::byte> data) const;
    template <class Record>
    void WriteRecord(std::u16string_view name, const Record& record) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        WriteBinary(name, std::as_bytes(std::span(&record, 1)));
    }
    void WriteDword(std::u16string_view name, std::uint32_t value) const;

  private:
    explicit SettingsKey(platform::RegistryKey key) noexcept : key_(std::move(key)) {}
    platform::RegistryKey key_;
};

}  // namespace engine
