// Starting programs (shell32 and kernel32).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int kShowHide = 0;    // SW_HIDE
inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
inline constexpr int kShowShow = 5;    // SW_SHOW

// The single-threaded COM apartment the shell asks of a thread that calls
// shellOpen (CoInitializeEx with COINIT_APARTMENTTHREADED |
// COINIT_DISABLE_OLE1DDE): entered by enter(), left (CoUninitialize) when the
// owner goes. Make and destroy it on the same thread.
class ShellApartment {
  public:
    ShellApartment() noexcept = default;  // none entered
    // Empty when the thread could not enter it (it is in another apartment).
    static ShellApartment enter();
    ~ShellApartment();
    ShellApartment(ShellApartment&& other) noexcept : entered_(other.entered_) {
        other.entered_ = false;
    }
    ShellApartment& operator=(ShellApartment&& other) noexcept;
    ShellApartment(const ShellApartment&) = delete;
    ShellApartment& operator=(const ShellApartment&) = delete;
    explicit operator bool() const noexcept { return entered_; }

  private:
    bool entered_ = false;
};

// The shell's "open" verb on target (no owner, parameters or directory):
// opens a program, document or other shell target. True when the shell
// reports success. A failure is never shown to the user.
bool shellOpen(std::u16string_view target, int show);

// CreateProcessW with the full path as the program to run (never searched
// for, never split at spaces) and arguments passed after the quoted path.
// True when the process was created; its handles are released at once.
bool startProcess(std::u16string_view fullPath, std::u16string_view arguments, int show);

}  // namespace platform
