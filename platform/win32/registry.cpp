// HKEY_CURRENT_USER access.
#include <algorithm>
#include <limits>

#include "platform/registry.h"
#include "unique.h"

namespace platform {

namespace {

// Opens, creates, reads and writes keys under HKEY_CURRENT_USER, translating Win32 status codes
// into RegStatus. Opening or creating yields a RegistryKey that owns the HKEY, and query and set
// then work through that key. Codes without a counterpart become Other, so the exact error is
// lost.
RegStatus toStatus(LSTATUS status) {
    switch (status) {
        case ERROR_SUCCESS:
            return RegStatus::Success;
        case ERROR_FILE_NOT_FOUND:
            return RegStatus::FileNotFound;
        case ERROR_ACCESS_DENIED:
            return RegStatus::AccessDenied;
        case ERROR_INVALID_PARAMETER:
            return RegStatus::InvalidParameter;
        case ERROR_MORE_DATA:
            return RegStatus::MoreData;
        default:
            return RegStatus::Other;
    }
}

// Callers that don't need the reason pass a null out.
void report(RegStatus* out, RegStatus status) {
    if (out != nullptr) {
        *out = status;
    }
}

}  // namespace

RegistryKey RegistryKey::open(std::u16string_view path, std::uint32_t access, RegStatus* status) {
    const std::wstring text = win32::toWide(path);
    HKEY key = nullptr;
    const LSTATUS result = ::RegOpenKeyExW(HKEY_CURRENT_USER, text.c_str(), 0, access, &key);
    // The key is taken over only on success; otherwise the returned RegistryKey is empty and
    // status tells why.
    win32::RegKey owned(result == ERROR_SUCCESS ? key : nullptr);
    report(status, toStatus(result));
    return RegistryKey(win32::fromHkey(owned.release()));
}

// Opens the key if it already exists; the status does not tell the two cases apart.
RegistryKey RegistryKey::create(std::u16string_view path, std::uint32_t access, RegStatus* status) {
    const std::wstring text = win32::toWide(path);
    HKEY key = nullptr;
    const LSTATUS result =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          access, nullptr, &key, nullptr);
    win32::RegKey owned(result == ERROR_SUCCESS ? key : nullptr);
    report(status, toStatus(result));
    return RegistryKey(win32::fromHkey(owned.release()));
}

RegistryKey::QueryResult RegistryKey::query(std::u16string_view name,
                                            std::span<std::byte> buffer) const {
    const std::wstring text = win32::toWide(name);
    const HKEY key = win32::toHkey(key_);
    QueryResult result;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Size first: on ERROR_MORE_DATA Windows leaves the buffer undefined,
    // while callers rely on a too-small buffer staying untouched.
    LSTATUS status = ::RegQueryValueExW(key, text.c_str(), nullptr, &type, nullptr, &size);
    // An empty buffer asks for type and size only, and succeeds whatever the value's size. For a
    // 10-byte value, a 4-byte buffer gives MoreData with size 10 and stays untouched.
    if (status == ERROR_SUCCESS && !buffer.empty()) {
        if (size > buffer.size()) {
            status = ERROR_MORE_DATA;
        } else {
            // Offers the whole buffer rather than the size just measured, so a value that grew
            // between the two calls may still fit.
            size = static_cast<DWORD>(
                std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
            status = ::RegQueryValueExW(key, text.c_str(), nullptr, &type,
                                        reinterpret_cast<BYTE*>(buffer.data()), &size);
        }
    }
    result.status = toStatus(status);
    // On other failures type and size keep QueryResult's defaults.
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        result.type = static_cast<RegType>(type);
        result.size = size;
    }
    return result;
}

RegStatus RegistryKey::set(std::u16string_view name, RegType type,
                           std::span<const std::byte> data) const {
    // The API takes a 32-bit length: without this check, 4 GiB plus 1 byte would be cast to 1 and
    // stored truncated.
    if (data.size() > std::numeric_limits<DWORD>::max()) {
        return RegStatus::InvalidParameter;
    }
    const std::wstring text = win32::toWide(name);
    return toStatus(::RegSetValueExW(win32::toHkey(key_), text.c_str(), 0, static_cast<DWORD>(type),
                                     reinterpret_cast<const BYTE*>(data.data()),
                                     static_cast<DWORD>(data.size())));
}

}  // namespace platform
