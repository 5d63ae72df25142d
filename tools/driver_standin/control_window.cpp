// The stand-in's control window: another process (or a test) plugs,
// unplugs, presses keys and reads the recorded requests through WM_COPYDATA.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/handle.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "shipped/hidGetKey/hook_library.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/driver_standin/process_stand_in.h"
#include "win32_api.h"

namespace driver_standin {

namespace {

class ControlWindow final : public platform::WindowHandler {
  public:
    // For WM_COPYDATA, wParam carries the sender's window handle, which Run needs as the target of
    // the ReadRequests reply. Every other message gets the default handling.
    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        if (message != platform::msg::kCopyData) {
            return platform::defaultWindowProc(window, message, wParam, lParam);
        }
        const platform::CopyData command = platform::copyDataFromLParam(lParam);
        return Run(window, static_cast<platform::WindowHandle>(wParam), command) ? 1 : 0;
    }

  private:
    // The library's test build exports the drop; the shipped one does not.
    static bool DropKeyboardHook() {
        // GetModuleHandleW only finds a library already loaded in this process and takes no
        // reference to it. Without the library or the export, the command is answered 0.
        const HMODULE library = ::GetModuleHandleW(L"hidGetKey.dll");
        const FARPROC drop = library == nullptr
                                 ? nullptr
                                 : ::GetProcAddress(library, hidgetkey::kDropHookTestExport);
        if (drop == nullptr) {
            return false;
        }
        // Called with no arguments and no result, so the answer 1 says that the export ran, not
        // what it achieved.
        reinterpret_cast<void (*)()>(drop)();
        return true;
    }

    static bool Run(platform::WindowHandle window, platform::WindowHandle sender,
                    const platform::CopyData& command) {
        StandInDriver& driver = ProcessStandIn();
        // There is no default case: a dwData outside the enumeration leaves the switch and is
        // answered 0, as is an argument of the wrong size.
        switch (static_cast<ControlCommand>(command.dwData)) {
            case ControlCommand::QueueEvent: {
                std::uint32_t code = 0;
                if (command.data.size() != sizeof code) {
                    return false;
                }
                std::memcpy(&code, command.data.data(), sizeof code);
                driver.queueEvent(code);
                return true;
            }
            case ControlCommand::Plug:
                driver.plug();
                return true;
            case ControlCommand::Unplug:
                driver.unplug();
                return true;
            case ControlCommand::SetReady:
                if (command.data.size() != 1) {
                    return false;
                }
                // An optional 0 makes the device ready at once, while nullopt means never. Any
                // nonzero byte counts as 1.
                driver.setReadyAfter(command.data[0] != std::byte{0} ? std::optional<unsigned>(0)
                                                                     : std::nullopt);
                return true;
            case ControlCommand::SetLightLevel:
                if (command.data.size() != 1) {
                    return false;
                }
                driver.setLightLevel(std::to_integer<std::uint8_t>(command.data[0]));
                return true;
            case ControlCommand::ReadRequests: {
                const std::vector<std::byte> records = EncodeRequests(driver.commands());
                // This reply is sent before the command itself is answered, so the sender's window
                // must accept a WM_COPYDATA while its own send is still waiting. It carries the
                // same dwData as the command, and no answer or a zero answer to it makes the
                // command fail.
                return platform::sendCopyData(sender, window, command.dwData, records, 5000)
                           .value_or(0) != 0;
            }
            case ControlCommand::ClearRequests:
                driver.clearRequests();
                return true;
            case ControlCommand::HoldEmptyFetch:
                if (command.data.size() != 1) {
                    return false;
                }
                // Byte 0 gives (false, false), 1 gives (true, false) and 2 gives (true, true). Any
                // other value acts as 1.
                driver.setHoldEmptyFetch(command.data[0] != std::byte{0},
                                         command.data[0] == std::byte{2});
                return true;
            case ControlCommand::DropKeyboardHook:
                return DropKeyboardHook();
            case ControlCommand::SetOpenable:
                if (command.data.size() != 1) {
                    return false;
                }
                // The local reference has the base type StandInDriver; setOpenable is declared in
                // ProcessStandInDriver, hence the second call.
                ProcessStandIn().setOpenable(command.data[0] != std::byte{0});
                return true;
            case ControlCommand::AnnounceWithoutEvent:
                return driver.announceWithoutEvent();
            case ControlCommand::WaitForPendingFetch:
                // Blocks the window's thread for up to 4 seconds, and no other command is handled
                // meanwhile. The fetch waited for must therefore come from another thread.
                return driver.waitForPendingFetch(std::chrono::seconds(4));
        }
        return false;
    }
};

// Not std::latch: libstdc++ 12's atomic wait, without a futex as on MinGW,
// can miss the wake-up and leave the agent's start hanging for good.
struct ControlThread {
    std::mutex mutex;
    std::condition_variable changed;
    bool created = false;
};

// Creates the window on the thread that then runs the loop, because Windows delivers a window's
// messages to the thread that created it.
std::uint32_t ServeControlWindow(void* parameter) {
    auto* thread = static_cast<ControlThread*>(parameter);
    static ControlWindow handler;
    platform::WindowSpec params;
    params.title = kControlWindowTitle;
    platform::createWindow(params, handler);
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // waiter's check of the flag and its sleep.
        const std::lock_guard lock(thread->mutex);
        thread->created = true;
    }
    thread->changed.notify_all();
    platform::Message message;
    // A negative result ends the loop as well as zero, so a failing call cannot spin here.
    while (platform::getMessage(message) > 0) {
        platform::dispatchMessage(message);
    }
    return 0;
}

}  // namespace

void EnsureControlWindow() {
    // Concurrent callers block in call_once until the first has finished its wait. A failed thread
    // creation is not tried again.
    static std::once_flag once;
    std::call_once(once, [] {
        // Static because the new thread may still use it after the wait below has timed out; a
        // local would be gone by then.
        static ControlThread thread;
        // Serves until the process ends; nothing waits for it.
        platform::UniqueHandle handle =
            platform::createThread(&ServeControlWindow, &thread, 0).handle;
        if (handle) {
            // Bounded all the same: without the window the device still
            // works, only nobody can drive it.
            std::unique_lock lock(thread.mutex);
            // The predicate covers a thread that set the flag before this wait began, and spurious
            // wake-ups too.
            thread.changed.wait_for(lock, std::chrono::seconds(10), [] { return thread.created; });
        }
    });
}

}  // namespace driver_standin
