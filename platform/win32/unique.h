// Owners for Win32 handles: one line per handle kind, so that no return path
// can forget a close.
#pragma once

#include <utility>

#include "win32_api.h"

namespace platform::win32 {

// Owns one T (empty is T{}) and hands it to Close exactly once.
template <class T, auto Close>
class Unique {
  public:
    Unique() = default;
    explicit Unique(T value) noexcept : value_(value) {}
    Unique(Unique&& other) noexcept : value_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != T{}; }
    T release() noexcept { return std::exchange(value_, T{}); }
    void reset(T value = T{}) noexcept {
        const T old = std::exchange(value_, value);
        if (old != T{}) {
            Close(old);
        }
    }

  private:
    T value_{};
};

// CreateFileW and CreateToolhelp32Snapshot report failure as
// INVALID_HANDLE_VALUE, the others as null: owners hold null for "none".
inline HANDLE nullIfInvalid(HANDLE handle) noexcept {
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

using KernelHandle = Unique<HANDLE, &::CloseHandle>;  // events, threads, files, timers
using SnapshotHandle = Unique<HANDLE, &::CloseHandle>;
using RegKey = Unique<HKEY, &::RegCloseKey>;
using Module = Unique<HMODULE, &::FreeLibrary>;
using Hook = Unique<HHOOK, &::UnhookWindowsHookEx>;
using Window = Unique<HWND, &::DestroyWindow>;  // on the thread that created it

// A COM interface pointer: Release exactly once.
template <class I>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }

    I* get() const noexcept { return ptr_; }
    I* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    // For an out parameter: releases what is held and gives its slot.
    I** put() noexcept {
        reset();
        return &ptr_;
    }
    void reset() noexcept {
        if (I* old = std::exchange(ptr_, nullptr)) {
            old->Release();
        }
    }

  private:
    I* ptr_ = nullptr;
};

}  // namespace platform::win32
