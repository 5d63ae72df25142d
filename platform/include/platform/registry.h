// The current user's registry (advapi32, HKEY_CURRENT_USER only), with
// Windows' buffer rules: a value larger than the caller's buffer fails with
// MoreData and leaves the buffer's contents undefined; a shorter one fills
// only its own length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

enum class RegStatus : std::int32_t {
    Success = 0,
    FileNotFound = 2,
    AccessDenied = 5,
    InvalidParameter = 87,
    MoreData = 234,
    Other = -1,
};

enum class RegType : std::uint32_t {
    None = 0,
    String = 1,  // REG_SZ
    ExpandString = 2,
    Binary = 3,  // REG_BINARY
    Dword = 4,   // REG_DWORD
    MultiString = 7,
    Qword = 11,
};

namespace reg_access {
inline constexpr std::uint32_t kRead = 0x20019;       // KEY_READ
inline constexpr std::uint32_t kWrite = 0x20006;      // KEY_WRITE
inline constexpr std::uint32_t kReadWrite = 0x2001F;  // KEY_READ | KEY_WRITE
}  // namespace reg_access

enum class KeyHandle : std::uintptr_t { None = 0 };

// An open key below HKEY_CURRENT_USER; RegCloseKey when it goes.
class RegistryKey {
  public:
    RegistryKey() = default;
    explicit RegistryKey(KeyHandle key) noexcept : key_(key) {}
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, KeyHandle::None)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { close(); }

    explicit operator bool() const noexcept { return key_ != KeyHandle::None; }
    KeyHandle get() const noexcept { return key_; }
    void close() noexcept;

    // RegOpenKeyExW / RegCreateKeyExW of HKEY_CURRENT_USER\path.
    static RegistryKey open(std::u16string_view path, std::uint32_t access,
                            RegStatus* status = nullptr);
    static RegistryKey create(std::u16string_view path, std::uint32_t access,
                              RegStatus* status = nullptr);

    struct QueryResult {
        RegStatus status = RegStatus::FileNotFound;
        RegType type = RegType::None;
        std::uint32_t size = 0;  // bytes of the stored value (needed size on MoreData)
    };
    // RegQueryValueExW. An empty buffer asks only for type and size.
    QueryResult query(std::u16string_view name, std::span<std::byte> buffer) const;
    // RegSetValueExW.
    RegStatus set(std::u16string_view name, RegType type, std::span<const std::byte> data) const;

  private:
    KeyHandle key_ = KeyHandle::None;
};

}  // namespace platform
