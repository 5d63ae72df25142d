/*
 * Loads the hook library from beside the executable and forwards install, status and remove calls
 * to its exports through stored function pointers. A pointer stays null until its export is found,
 * which turns the matching call into a no-op.
 */
#include "recording/hook_library.h"

#include <string>

#include "engine/executable_dir.h"

namespace recording {

namespace {

template <class Fn>
Fn Export(platform::LibraryHandle library, const char* name) {
    // GetProcAddress hands out an untyped entry point; the library's
    // contract gives its real signature.
    return reinterpret_cast<Fn>(platform::libraryProc(library, name));
}

}  // namespace

int HookLibrary::LoadHookLibrary() {
    const std::u16string path =
        engine::ExecutableDirectory() + u"\\" + std::u16string(kHookLibraryFile);
    library_ = platform::loadLibraryEx(
        path, platform::kLoadLibrarySearchDllLoadDir | platform::kLoadLibrarySearchSystem32);
    // The return value cannot tell this case from success; Loaded() can.
    if (!library_) {
        return 1;
    }
    installHook_ = Export<InstallHookFn>(library_.get(), kInstallHookExport);
    removeHook_ = Export<RemoveHookFn>(library_.get(), kRemoveHookExport);
    setHookStatus_ = Export<SetHookStatusFn>(library_.get(), kSetHookStatusExport);
    return 1;
}

void HookLibrary::InstallHook(platform::WindowHandle window) const {
    if (installHook_ != nullptr) {
        installHook_(reinterpret_cast<HWND__*>(static_cast<std::uintptr_t>(window)));
    }
}

void HookLibrary::SetHookStatus(int status) const {
    if (setHookStatus_ != nullptr) {
        setHookStatus_(status);
    }
}

void HookLibrary::RemoveHook() const {
    if (removeHook_ != nullptr) {
        removeHook_();
    }
}

void HookLibrary::Unload() {
    // Cleared before the module is freed, so that a later call does nothing instead of jumping
    // into unmapped code.
    installHook_ = nullptr;
    removeHook_ = nullptr;
    setHookStatus_ = nullptr;
    library_.reset();
}

}  // namespace recording
