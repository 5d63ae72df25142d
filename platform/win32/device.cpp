// Device input and output. Kept alone: a test build of the agent replaces
// this file by a stand-in keyboard driver.
#include <limits>

#include "platform/device.h"
#include "unique.h"

namespace platform {

UniqueHandle openDevice(std::u16string_view path) {
    const std::wstring name = win32::toWide(path);
    const HANDLE device = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    return UniqueHandle(win32::fromHandle(win32::nullIfInvalid(device)));
}

bool deviceIoControl(Handle device, std::uint32_t code, std::span<const std::byte> in,
                     std::span<std::byte> out, std::uint32_t* bytesReturned) {
    constexpr std::size_t kMax = std::numeric_limits<DWORD>::max();
    if (in.size() > kMax || out.size() > kMax) {
        return false;
    }
    DWORD returned = 0;
    // The input buffer is only read; DeviceIoControl's parameter lacks const.
    const BOOL ok = ::DeviceIoControl(
        win32::toHandle(device), code, in.empty() ? nullptr : const_cast<std::byte*>(in.data()),
        static_cast<DWORD>(in.size()), out.empty() ? nullptr : out.data(),
        static_cast<DWORD>(out.size()), &returned, nullptr);
    if (bytesReturned != nullptr) {
        *bytesReturned = returned;
    }
    return ok != FALSE;
}

// Kernel handles are 32-bit values even in 64-bit processes, which is what
// lets the driver's requests carry them in a 32-bit field.
std::uint32_t handleValue(Handle handle) {
    return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(handle) & 0xFFFFFFFFu);
}

}  // namespace platform
