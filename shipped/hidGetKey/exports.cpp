// The library's three exports (names fixed by hidGetKey.def). The agent calls
// them from its window thread; the lock keeps any other caller from starting
// or stopping the hook thread at the same time. No exception may leave an
// export: the caller is not C++.
#include <mutex>
#include <type_traits>

#include "hook_library.h"
#include "hook_thread.h"
#include "keyboard_hook.h"

namespace {

std::mutex controlLock;

hidgetkey::HookThread& hookThread() {
    static hidgetkey::HookThread thread;
    return thread;
}

}  // namespace

extern "C" int installhook(HWND window) {
    try {
        hidgetkey::setTarget(window);
        const std::lock_guard lock(controlLock);
        // Called again while the hook runs: Windows may have removed it
        // without a word, so it is put in anew.
        if (hookThread().running()) {
            return hookThread().renew() ? 1 : 0;
        }
        return hookThread().start() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int SetHookStatus(int status) {
    return hidgetkey::setReporting(status != 0) ? 1 : 0;
}

extern "C" int removehook() {
    try {
        hidgetkey::setTarget(nullptr);
        const std::lock_guard lock(controlLock);
        return hookThread().stop() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

#ifdef D73_HOOK_TEST_EXPORTS
// Tests only: the hook removed the way Windows removes it, behind the
// thread's back.
extern "C" void dropkeyboardhook() {
    const std::lock_guard lock(controlLock);
    hookThread().dropHookBehindItsBack();
}
#endif

static_assert(std::is_same_v<decltype(&installhook), hidgetkey::InstallHookProc>);
static_assert(std::is_same_v<decltype(&SetHookStatus), hidgetkey::SetHookStatusProc>);
static_assert(std::is_same_v<decltype(&removehook), hidgetkey::RemoveHookProc>);
