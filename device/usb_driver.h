// CUSBDriver: the connection to the keyboard's kernel driver. It opens and
// closes the device, hands the driver the semaphore through which events are
// announced, runs the event reader thread that posts each event to the agent
// window, and reconnects after device changes and session changes.
//
// Threads: everything here runs on the thread that called Start (the agent
// window's thread; the object's own window belongs to it), except the event
// reader, which only fetches events and posts them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "device/key_map_request.h"
#include "platform/framework/window_object.h"
#include "platform/handle.h"
#include "platform/types.h"

namespace device {

inline constexpr char16_t kDevicePath[] = u"\\\\.\\QVLD73";
inline constexpr char16_t kDriverWindowTitle[] = u"RidozivavOdavoRadire";
inline constexpr std::int32_t kEventSemaphoreMaximum = 100;

// WM_WTSSESSION_CHANGE states.
inline constexpr std::uint32_t kWtsConsoleConnect = 1;
inline constexpr std::uint32_t kWtsConsoleDisconnect = 2;
inline constexpr std::uint32_t kWtsSessionLock = 7;
inline constexpr std::uint32_t kWtsSessionUnlock = 8;

class CUSBDriver : public framework::WindowObject {
  public:
    CUSBDriver();
    // Ends a reader that Stop did not end, and closes what is still held.
    ~CUSBDriver() override;

    // Creates the event semaphore, starts the reader and creates the
    // object's window for device and session notices. Returns 1.
    int Start(platform::WindowHandle agentWindow);
    // Ends the reader and waits until it has ended, then closes the
    // semaphore and the thread handle and destroys the window. The device
    // stays open. A fetch still pending after a bounded wait is cancelled,
    // so Stop returns even when the driver holds an empty fetch. Returns 1.
    int Stop();
    // Ends the event reader as Stop does, leaving the window and the device
    // as they are. On the device's synchronous handle a fetch that the
    // driver holds would hold up every later request, so the last requests
    // of the agent's end go out after this.
    void StopEvents();
    // 1 when the device is open and has taken the semaphore, else 0. A
    // handle still held from an earlier Open is detached and closed first.
    int Open(std::u16string deviceName);
    // Detaches the driver and closes the handle. Returns 1.
    int Close();
    // Called when a session lock or disconnect makes the connection let go
    // of its handle: the releases of keys held then will never be fetched.
    // Empty for none.
    void SetConnectionLostHandler(std::function<void()> handler) {
        m_connectionLost = std::move(handler);
    }
    // Sends m_lastKeyMode again, without a pause, when the device is open.
    void RestoreKeyMode();
    // Sends m_keyMap again; true when the driver took it.
    bool ResendKeyMap();

    // s_hDevice as the window thread sees it; null while closed, and once
    // the reader has been abandoned inside a fetch: every request on that
    // handle would queue behind the fetch for ever.
    platform::Handle DeviceHandle() const noexcept {
        return m_readerAbandoned ? platform::Handle::Null : s_hDevice.get();
    }
    platform::WindowHandle AgentWindow() const noexcept { return s_hAgentWnd.load(); }

    // Sent on every reconnection; nothing changes it.
    std::array<std::uint32_t, 13> m_configBlock{};
    // The last key map SendKeyMap built; all zero until then.
    KeyMapRequest m_keyMap{};
    std::u16string m_deviceName;
    int m_lastKeyMode;

  protected:
    bool OnWndMsg(std::uint32_t message, platform::WParam wParam, platform::LParam lParam,
                  platform::LResult& result) override;

  private:
    platform::LResult OnSessionChange(platform::WParam state, platform::LParam sessionId);
    platform::LResult OnDeviceChange(platform::WParam eventType, platform::LParam eventData);
    void Reconnect();
    void ReleaseDevice();
    void EndReader();
    static std::uint32_t EventReader(void* driver);
    void ReadEvents();

    // Shared with the reader. The reader takes m_deviceLock around each
    // fetch, and the window thread takes it to replace s_hDevice, so a
    // handle is never closed while a fetch uses it. The window thread alone
    // writes s_hDevice and reads it without the lock.
    std::atomic<int> s_stopEvents{0};
    std::atomic<platform::WindowHandle> s_hAgentWnd{platform::WindowHandle::None};
    mutable std::mutex m_deviceLock;
    platform::UniqueHandle s_hDevice;
    // Written before the reader starts and closed only after it has ended.
    platform::UniqueHandle s_hEventSemaphore;
    platform::UniqueHandle s_hEventThread;
    // Set when the reader could not be ended: its fetch never returned.
    bool m_readerAbandoned = false;
    std::function<void()> m_connectionLost;
};

}  // namespace device
