/*
 * Records the keyboard events of the desktop on a thread of its own and lets the test's thread
 * read, clear or wait for them. The constructor publishes the Impl through a static pointer,
 * starts the thread and blocks until it has reported whether the hook was set. From then on the
 * hook procedure appends to a list under the mutex and signals the condition variable that
 * waitUntil sleeps on. The destructor ends the message loop, joins the thread and then clears the
 * pointer.
 */
#include "key_capture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/input.h"
#include "unique.h"

namespace agent_e2e {

void PrintTo(const SeenKey& key, std::ostream* out) {
    *out << "vk 0x" << std::hex << key.vk << std::dec << (key.up ? " up" : " down")
         << (key.fromAgent ? " (agent)" : " (typed)");
}

// Windows calls a low-level hook from the message retrieval of the thread
// that installed it, so the hook has a thread of its own and the test's
// thread stays free to synthesise keys.
struct KeyCapture::Impl {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    SeenKeys seen;
    // Separate from hooked: a hook that could not be set still makes the thread ready, so the
    // constructor returns and the test can ask hooked().
    bool ready = false;
    bool hooked = false;
    DWORD threadId = 0;
    std::thread thread;

    static inline std::atomic<Impl*> active{nullptr};

    static LRESULT CALLBACK onKey(int code, WPARAM wParam, LPARAM lParam) {
        Impl* self = active.load();
        if (code == HC_ACTION && self != nullptr) {
            const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
            {
                const std::lock_guard lock(self->mutex);
                self->seen.push_back({key->vkCode, (key->flags & LLKHF_UP) != 0,
                                      key->dwExtraInfo == platform::kAgentInputTag});
            }
            self->changed.notify_all();
        }
        // The event is passed on in every case, so capturing does not keep keys from the programs
        // they are meant for.
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void run() {
        MSG msg{};
        // The queue must exist before the destructor posts its WM_QUIT.
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        const platform::win32::Hook hook(
            ::SetWindowsHookExW(WH_KEYBOARD_LL, &Impl::onKey, ::GetModuleHandleW(nullptr), 0));
        {
            const std::lock_guard lock(mutex);
            ready = true;
            hooked = static_cast<bool>(hook);
            threadId = ::GetCurrentThreadId();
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
    // Set before the thread starts, so the hook procedure finds it from the first event on.
    Impl::active.store(impl_.get());
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [this] { return impl_->ready; });
}

KeyCapture::~KeyCapture() {
    DWORD threadId = 0;
    {
        const std::lock_guard lock(impl_->mutex);
        // Without a hook, run() has already returned and there is no message loop to end, so 0
        // skips the post and leaves just the join.
        threadId = impl_->hooked ? impl_->threadId : 0;
    }
    if (threadId != 0) {
        ::PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    }
    // onKey runs on this thread, so after the join it can no longer touch the Impl that is about
    // to be freed.
    impl_->thread.join();
    Impl::active.store(nullptr);
}

bool KeyCapture::hooked() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->hooked;
}

SeenKeys KeyCapture::seen() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

void KeyCapture::clear() {
    const std::lock_guard lock(impl_->mutex);
    impl_->seen.clear();
}

bool KeyCapture::waitUntil(const std::function<bool(const SeenKeys&)>& done,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // done runs with the mutex held, so it must not call seen() or clear(), which would lock it
    // again. It is tried before the first wait, so keys already captured count.
    return impl_->changed.wait_for(lock, timeout, [&] { return done(impl_->seen); });
}

}  // namespace agent_e2e
