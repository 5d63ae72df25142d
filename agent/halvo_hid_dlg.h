// The agent window: the hidden window whose handlers do all of the agent's
// work. Every member is read and written on the main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "companions/foreground_switch.h"
#include "device/lighting_effects.h"
#include "device/usb_driver.h"
#include "engine/mode_light_record.h"
#include "platform/framework/window_object.h"
#include "platform/handle.h"
#include "platform/launch.h"
#include "recording/hook_library.h"
#include "recording/recording_members.h"

namespace agent {

// The recording variables (m_recording, m_recordKey, m_recordBuffer, ...)
// come from RecordingMembers.
class CHalvoHidDlg : public framework::WindowObject, public recording::RecordingMembers {
  public:
    // driver: the process's driver connection, started and stopped with the window.
    explicit CHalvoHidDlg(device::CUSBDriver& driver);
    ~CHalvoHidDlg() override;

    // Creates the hidden window; WM_CREATE runs OnCreate before it returns.
    bool Create();

    // The lighting record of the current profile and mode, carried out: the
    // keyboard's effect and the lighting timer.
    void ApplyLightingEffect();
    // Sends the next colour-cycle step of the current lighting record.
    void RunColourCycleStep();
    // The lighting tick outside screen-saver-only effects: counts down to
    // the next colour-cycle step.
    void CountDownColourCycle();
    // One tick of the lighting timer, the screen saver watched.
    void LightingTick();
    // Switches to the profile linked to the program in the foreground.
    void CheckForegroundProgram();
    // Writes a profile's key assignments into the keyboard's own memory,
    // reporting progress to the configuration program.
    void WriteProfileToDevice(std::uint64_t profileIndex);

    // Empty once the worker has been stopped at the window's destruction.
    platform::UniqueHandle m_hWorkerThread;
    // Colour-cycle steps are dimmed to 67% while this is 0. Nothing changes
    // it; it starts at 1 so that the colours the user picked are shown as
    // picked.
    std::int32_t m_undimmed = 1;
    std::array<std::byte, 28> m_backLight{};
    std::int32_t m_lightCountdown = 0;
    engine::ModeLightRecord m_appliedLighting{};
    companions::ForegroundProgram m_foregroundProgram;
    std::uint8_t m_screenSaverLit = 0;
    std::int32_t m_devicePlugged = 0;
    // Position of the G-key whose hold was handed to the worker last; -1
    // once that hold has been ended. Only that key's release ends it,
    // whatever the mode, the slots or a recording say by then.
    std::int32_t m_holdKey = -1;
    recording::HookLibrary m_hookLibrary;
    // Entered for the window's lifetime: the shell opens a G-key's program
    // from this thread.
    platform::ShellApartment m_shellApartment;

  protected:
    bool OnWndMsg(std::uint32_t message, platform::WParam wParam, platform::LParam lParam,
                  platform::LResult& result) override;
    platform::LResult DefWindowProc(std::uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;

  private:
    platform::LResult OnCreate(platform::WParam, platform::LParam);
    platform::LResult OnDestroy(platform::WParam, platform::LParam);
    platform::LResult OnDeviceKeyEvent(platform::WParam code, platform::LParam);
    platform::LResult OnHookKeyEvent(platform::WParam vk, platform::LParam flags);
    platform::LResult OnTimer(platform::WParam timerId, platform::LParam);
    device::LightingContext Lighting();
    // Stops the playback worker (bounded wait) and releases every key the
    // agent left down.
    void EndPlayback();

    // The device key-event dispatcher's cases.
    void OnGKeyPress(std::uint32_t key);
    void OnGKeyRelease(std::uint32_t key);
    void OnModeKey(std::uint32_t mode);
    void OnDeviceRemoved();
    void OnDeviceAttached();
    // The releases of the G-keys held now will never come (the keyboard is
    // gone, the driver closed, the agent switched off): the running hold and
    // every while-held repetition end, their keys let go by the worker.
    void EndHeldKeyJobs();
    // Starts a recording, the keyboard hook put in anew first: Windows may
    // have removed it silently, and a recording needs it.
    void StartRecording();
    // Hooks the keyboard anew where Windows is known to drop low-level
    // hooks: after a resume and a session unlock.
    void RenewKeyboardHook();
    void OnSessionChange(platform::WParam state);

    // The control messages from the configuration program.
    void OnReloadProfiles(platform::WParam showOsd);
    void OnSelectMode(platform::WParam mode, platform::LParam endRecording);
    void OnSelectRecordKey(platform::WParam key);
    // False when the agent is switched off: nothing applied.
    bool OnApplyLighting(platform::WParam applyAll);
    void OnReopenDevice();

    device::CUSBDriver& driver_;
    // "QUORVEL_UNINSTALL_MESSAGE"; 0 when it could not be registered.
    std::uint32_t m_uninstallMessage = 0;
};

}  // namespace agent
