// Device input and output (CreateFileW, DeviceIoControl, CloseHandle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/handle.h"

namespace platform {

// CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
// OPEN_EXISTING, 0, nullptr). Empty when the device cannot be opened.
UniqueHandle openDevice(std::u16string_view path);

// DeviceIoControl, synchronous (no OVERLAPPED). in and out may name the same
// memory. bytesReturned receives the number of bytes the driver wrote into out.
bool deviceIoControl(Handle device, std::uint32_t code, std::span<const std::byte> in,
                     std::span<std::byte> out, std::uint32_t* bytesReturned = nullptr);

// The 32-bit value of a handle, as it is handed to a driver inside a request.
std::uint32_t handleValue(Handle handle);

}  // namespace platform
