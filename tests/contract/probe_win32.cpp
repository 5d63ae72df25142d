// The probe on Windows: key events as a low-level keyboard hook sees them,
// and a second process started from the helper executable beside this one.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "coarse_timers.h"
#include "platform/threads.h"
#include "probe.h"
#include "unique.h"

namespace contract {

// A WH_KEYBOARD_LL hook lives on a thread with its own message loop: Windows
// calls the hook procedure from that thread's message retrieval, so the
// thread that synthesises keys must not be the one that owns the hook.
struct KeyCapture::Impl {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CapturedKey> seen;
    bool ready = false;
    bool hooked = false;
    std::atomic<DWORD> threadId{0};
    std::thread thread;

    // The hook procedure has no context parameter: it finds the one active
    // capture here.
    static inline std::atomic<Impl*> active{nullptr};

    static LRESULT CALLBACK onKey(int code, WPARAM wParam, LPARAM lParam) {
        Impl* self = active.load();
        if (code == HC_ACTION && self != nullptr) {
            const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
            const CapturedKey captured{
                static_cast<std::uint8_t>(key->vkCode), static_cast<std::uint8_t>(key->scanCode),
                (key->flags & LLKHF_EXTENDED) != 0, (key->flags & LLKHF_UP) != 0, key->dwExtraInfo};
            {
                const std::lock_guard lock(self->mutex);
                self->seen.push_back(captured);
            }
            self->changed.notify_all();
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void run() {
        MSG msg{};
        // Creates this thread's message queue before anyone posts to it.
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        threadId.store(::GetCurrentThreadId());
        const platform::win32::Hook hook(
            ::SetWindowsHookExW(WH_KEYBOARD_LL, &Impl::onKey, ::GetModuleHandleW(nullptr), 0));
        {
            const std::lock_guard lock(mutex);
            ready = true;
            hooked = static_cast<bool>(hook);
        }
        changed.notify_all();
        if (!hook) {
            return;
        }
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&msg);
        }
    }
};

KeyCapture::KeyCapture() : impl_(std::make_unique<Impl>()) {
    Impl* expected = nullptr;
    if (!Impl::active.compare_exchange_strong(expected, impl_.get())) {
        throw std::logic_error("only one KeyCapture at a time");
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [this] { return impl_->ready; });
    if (!impl_->hooked) {
        lock.unlock();
        impl_->thread.join();
        Impl::active.store(nullptr);
        throw std::runtime_error("SetWindowsHookExW(WH_KEYBOARD_LL) failed");
    }
}

KeyCapture::~KeyCapture() {
    ::PostThreadMessageW(impl_->threadId.load(), WM_QUIT, 0, 0);
    impl_->thread.join();
    Impl::active.store(nullptr);
}

std::vector<CapturedKey> KeyCapture::waitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_for(lock, timeout, [&] { return impl_->seen.size() >= count; });
    return impl_->seen;
}

bool runningUnderWine() {
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void letTimePass(std::chrono::milliseconds time) {
    ::Sleep(static_cast<DWORD>(time.count()));
}

void useCoarseTimers(bool on) {
    platform::win32::useCoarseTimersOnly(on);
}

// The helper creates the mutex and answers through its exit code: 1 when it
// already existed, 0 when it was new, 2 when it could not be created.
bool mutexExistsInOtherProcess(const std::u16string& name) {
    std::u16string self = platform::executablePath();
    const std::size_t slash = self.find_last_of(u"\\/");
    const std::wstring child =
        platform::win32::toWide(self.substr(0, slash + 1)) + L"contract_probe_child.exe";
    std::wstring commandLine = L"\"" + child + L"\" \"" + platform::win32::toWide(name) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    if (::CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &startup, &created) == FALSE) {
        throw std::runtime_error("cannot start contract_probe_child.exe");
    }
    const platform::win32::KernelHandle process(created.hProcess);
    const platform::win32::KernelHandle thread(created.hThread);
    DWORD exitCode = 2;
    if (::WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0 ||
        ::GetExitCodeProcess(process.get(), &exitCode) == FALSE || exitCode > 1) {
        ::TerminateProcess(process.get(), 3);
        throw std::runtime_error("contract_probe_child.exe failed to create the mutex");
    }
    return exitCode == 1;
}

}  // namespace contract
