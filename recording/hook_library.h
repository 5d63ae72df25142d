// The keyboard-hook library "hidGetKey.dll" beside the agent's executable:
// it reports every key of the session to the agent window as
// WM_HOOK_KEY_EVENT. Outside the agent; a missing library or export only
// means that nothing is recorded and Ctrl+Break stops nothing.
//
// Window thread only: loaded at the window's creation, switched off, removed
// and unloaded at its destruction.
#pragma once

#include <string_view>

#include "platform/threads.h"
#include "platform/types.h"
#include "shipped/hidGetKey/hook_library.h"

namespace recording {

inline constexpr std::u16string_view kHookLibraryFile = u"hidGetKey.dll";
inline constexpr char kInstallHookExport[] = "installhook";
inline constexpr char kRemoveHookExport[] = "removehook";
inline constexpr char kSetHookStatusExport[] = "SetHookStatus";

// The exports' signatures; their results are not looked at.
using InstallHookFn = int (*)(void* window);
using RemoveHookFn = int (*)();
using SetHookStatusFn = int (*)(int status);

class HookLibrary {
  public:
    HookLibrary() = default;
    HookLibrary(const HookLibrary&) = delete;
    HookLibrary& operator=(const HookLibrary&) = delete;
    // Unloads without calling the library: Remove first.
    ~HookLibrary() = default;

    // Loads the library from the executable's directory only: by its full
    // path, with the search for it and its dependencies limited to that
    // directory and System32, so a DLL of the same name in the working
    // directory or on PATH is never loaded. Looks up the three exports.
    // Returns 1 in every case.
    int LoadHookLibrary();

    // Each export is called only when it was found.
    void InstallHook(platform::WindowHandle window) const;
    void SetHookStatus(int status) const;
    void RemoveHook() const;
    // FreeLibrary, after which no export is called again.
    void Unload();

    bool Loaded() const noexcept { return static_cast<bool>(library_); }

  private:
    platform::UniqueLibrary library_;
    InstallHookFn installHook_ = nullptr;
    RemoveHookFn removeHook_ = nullptr;
    SetHookStatusFn setHookStatus_ = nullptr;
};

}  // namespace recording
