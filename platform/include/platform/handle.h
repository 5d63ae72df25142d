// Ownership of kernel objects: every Handle the logic holds is owned by a
// UniqueHandle, which closes it exactly once.
#pragma once

#include <utility>

#include "platform/types.h"

namespace platform {

// CloseHandle. Closing Handle::Null does nothing.
void closeHandle(Handle handle) noexcept;

class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Handle::Null; }

    Handle release() noexcept { return std::exchange(handle_, Handle::Null); }
    void reset(Handle handle = Handle::Null) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Handle::Null) {
            closeHandle(old);
        }
    }

  private:
    Handle handle_ = Handle::Null;
};

}  // namespace platform
