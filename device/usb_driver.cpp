#include "device/usb_driver.h"

#include <cstring>
#include <span>
#include <utility>

#include "device/device_events.h"
#include "device/device_request.h"
#include "device/driver_requests.h"
#include "device/ioctl_codes.h"
#include "device/os_version_class.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace device {

namespace {
using Entry = framework::MessageMapEntry<CUSBDriver>;

// The reader needs little: a wait, a 4-byte request and a post.
constexpr std::size_t kReaderStackBytes = 4096;

// How long Stop lets a fetch in progress complete on its own before it
// cancels it, and then how long it waits for the cancelled fetch to return.
constexpr std::uint32_t kReaderEndWaitMs = 1000;
constexpr std::uint32_t kCancelledFetchWaitMs = 1000;

void PostAttached(platform::WindowHandle agentWindow) {
    if (agentWindow != platform::WindowHandle::None) {
        platform::postMessage(agentWindow, WM_DEVICE_KEY_EVENT, kEventDeviceAttached, 0);
    }
}
}  // namespace

CUSBDriver::CUSBDriver() : m_lastKeyMode(KEY_MODE_AGENT) {}

CUSBDriver::~CUSBDriver() {
    if (GetSafeHwnd() != platform::WindowHandle::None) {
        platform::unregisterSessionNotification(GetSafeHwnd());
    }
    EndReader();
    ReleaseDevice();
}

int CUSBDriver::Start(platform::WindowHandle agentWindow) {
    s_hAgentWnd.store(agentWindow);
    s_stopEvents.store(0);
    s_hEventSemaphore = platform::createSemaphore(0, kEventSemaphoreMaximum);
    s_hEventThread =
        platform::createThread(&CUSBDriver::EventReader, this, kReaderStackBytes).handle;
    CreateEx(0, {}, kDriverWindowTitle, platform::style::kPopup, 1, 1, 1, 1);
    platform::registerSessionNotification(GetSafeHwnd());
    return 1;
}

int CUSBDriver::Stop() {
    platform::unregisterSessionNotification(GetSafeHwnd());
    EndReader();
    DestroyWindow();
    return 1;
}

void CUSBDriver::StopEvents() {
    EndReader();
}

void CUSBDriver::EndReader() {
    if (s_hEventThread) {
        s_stopEvents.store(1);
        // Wakes the reader. When the count is already at its maximum the
        // release fails, but then the reader is not waiting either.
        platform::releaseSemaphore(s_hEventSemaphore.get());
        // The reader may be inside a fetch that the driver holds until an
        // event comes, which may be never: cancel it after a while.
        bool ended = platform::waitForSingleObject(s_hEventThread.get(), kReaderEndWaitMs) ==
                     platform::WaitResult::Signaled;
        if (!ended) {
            platform::cancelSynchronousIo(s_hEventThread.get());
            ended = platform::waitForSingleObject(s_hEventThread.get(), kCancelledFetchWaitMs) ==
                    platform::WaitResult::Signaled;
        }
        if (!ended) {
            // A driver that ignores the cancel keeps the reader inside its
            // fetch: the semaphore and the device handle must outlive it,
            // so they are left to the process's end.
            m_readerAbandoned = true;
            static_cast<void>(s_hEventThread.release());
            static_cast<void>(s_hEventSemaphore.release());
            return;
        }
    }
    s_hEventThread.reset();
    s_hEventSemaphore.reset();
}

int CUSBDriver::Open(std::u16string deviceName) {
    m_deviceName = std::move(deviceName);
    // On a session unlock or console connect the handle of the preceding
    // lock may still be held: let the driver forget it before it goes.
    ReleaseDevice();

    platform::UniqueHandle opened = platform::openDevice(m_deviceName);
    if (!opened) {
        return 0;
    }
    {
        const std::lock_guard lock(m_deviceLock);
        s_hDevice = std::move(opened);
    }
    if (QueryPlugged(*this)) {
        PostAttached(s_hAgentWnd.load());
    }

    const std::uint32_t semaphoreValue = platform::handleValue(s_hEventSemaphore.get());
    std::array<std::byte, sizeof semaphoreValue> in{};
    std::memcpy(in.data(), &semaphoreValue, sizeof semaphoreValue);
    if (platform::deviceIoControl(DeviceHandle(), IOCTL_SET_EVENT_SEMAPHORE, in, {})) {
        return 1;
    }
    // A driver that refuses the semaphore could never announce an event.
    platform::UniqueHandle refused;
    {
        const std::lock_guard lock(m_deviceLock);
        refused = std::move(s_hDevice);
    }
    return 0;
}

int CUSBDriver::Close() {
    ReleaseDevice();
    return 1;
}

void CUSBDriver::ReleaseDevice() {
    if (!s_hDevice) {
        return;
    }
    if (m_readerAbandoned) {
        // The reader still holds the lock inside its fetch, and the detach
        // would queue behind that fetch on the same handle.
        static_cast<void>(s_hDevice.release());
        return;
    }
    platform::deviceIoControl(DeviceHandle(), IOCTL_DETACH, {}, {});
    platform::UniqueHandle closing;
    {
        const std::lock_guard lock(m_deviceLock);
        closing = std::move(s_hDevice);
    }
    // Closed outside the lock: the reader can no longer reach it.
}

void CUSBDriver::RestoreKeyMode() {
    if (!s_hDevice) {
        return;
    }
    DeviceRequest request;
    request.command = CMD_SET_KEY_MODE;
    request.value = static_cast<std::uint16_t>(m_lastKeyMode);
    SendDeviceRequest(*this, request);
}

bool CUSBDriver::ResendKeyMap() {
    return s_hDevice &&
           platform::deviceIoControl(DeviceHandle(), IOCTL_SET_KEY_MAP, m_keyMap.bytes(), {});
}

void CUSBDriver::Reconnect() {
    Open(m_deviceName);
    if (s_hDevice) {
        platform::deviceIoControl(DeviceHandle(), IOCTL_SET_DEVICE_CONFIG,
                                  std::as_bytes(std::span(m_configBlock)), {});
    }
    if (s_hDevice) {
        ResendKeyMap();
    }
    RestoreKeyMode();
    if (s_hDevice && QueryPlugged(*this)) {
        PostAttached(s_hAgentWnd.load());
    }
}

bool CUSBDriver::OnWndMsg(std::uint32_t message, platform::WParam wParam, platform::LParam lParam,
                          platform::LResult& result) {
    static constexpr std::array kMessageMap{
        Entry{platform::msg::kWtsSessionChange, &CUSBDriver::OnSessionChange},
        Entry{platform::msg::kDeviceChange, &CUSBDriver::OnDeviceChange},
    };
    return framework::DispatchMessageMap(*this, kMessageMap, message, wParam, lParam, result);
}

platform::LResult CUSBDriver::OnSessionChange(platform::WParam state, platform::LParam) {
    const bool fromVista = OsVersionClass() >= 5;
    if (state == kWtsConsoleConnect || (fromVista && state == kWtsSessionUnlock)) {
        Reconnect();
    } else if (state == kWtsConsoleDisconnect || (fromVista && state == kWtsSessionLock)) {
        Close();
        if (m_connectionLost) {
            m_connectionLost();
        }
        if (fromVista) {
            // From Vista on, a lock trades the handle for a fresh one at once;
            // the key map and key mode wait for the unlock.
            Open(m_deviceName);
        }
    }
    return Default();
}

platform::LResult CUSBDriver::OnDeviceChange(platform::WParam, platform::LParam) {
    if (!s_hDevice) {
        Reconnect();
    }
    return 1;
}

}  // namespace device
