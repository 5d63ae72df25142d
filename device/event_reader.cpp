// The event reader thread of the driver connection: it only fetches the
// events the driver announces and posts them to the agent window.
#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "device/device_events.h"
#include "device/ioctl_codes.h"
#include "device/usb_driver.h"
#include "platform/device.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace device {

std::uint32_t CUSBDriver::EventReader(void* driver) {
    // A key event waits for this thread to wake: ahead of a game that keeps
    // every core busy. It sleeps in its wait all the rest of the time.
    platform::setCurrentThreadPriority(platform::ThreadPriority::Highest);
    static_cast<CUSBDriver*>(driver)->ReadEvents();
    return 0;
}

void CUSBDriver::ReadEvents() {
    while (s_stopEvents.load() == 0) {
        if (platform::waitForSingleObject(s_hEventSemaphore.get(), platform::kInfinite) ==
            platform::WaitResult::Failed) {
            // No semaphore to wait on: nothing could ever wake this thread.
            return;
        }
        if (s_stopEvents.load() != 0) {
            // Stop's own release, which announces no event: a driver that
            // completes a fetch only when an event comes would hold it, and
            // on a synchronous handle the detach would queue behind it.
            return;
        }
        std::array<std::byte, 4> buffer{};
        std::uint32_t returned = 0;
        bool fetched = false;
        {
            // Close takes the handle away under the same lock, so a fetch
            // never runs on a handle that is being closed.
            const std::lock_guard lock(m_deviceLock);
            if (s_hDevice) {
                fetched = platform::deviceIoControl(s_hDevice.get(), IOCTL_GET_EVENT, buffer,
                                                    buffer, &returned);
            }
        }
        const platform::WindowHandle agentWindow = s_hAgentWnd.load();
        if (fetched && returned >= buffer.size() && agentWindow != platform::WindowHandle::None) {
            std::uint32_t code = 0;
            std::memcpy(&code, buffer.data(), sizeof code);
            // A queue holding its quota of posted messages refuses more; the
            // event is offered again as the window drains it, so a burst
            // cannot lose a release. Stop ends the retries.
            while (!platform::postMessage(agentWindow, WM_DEVICE_KEY_EVENT, code, 0) &&
                   s_stopEvents.load() == 0 && platform::isWindow(agentWindow)) {
                platform::sleepMs(1);
            }
        }
    }
}

}  // namespace device
