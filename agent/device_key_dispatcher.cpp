// The agent window's handler of device events: G-keys, mode keys, MR, the
// backlight keys and the keyboard's arrival and removal.
#include "agent/agent_messages.h"
#include "agent/halvo_hid_dlg.h"
#include "agent/key_assignment.h"
#include "agent/settings.h"
#include "companions/companion_names.h"
#include "companions/config_program.h"
#include "companions/osd.h"
#include "companions/tray.h"
#include "device/device_events.h"
#include "device/device_request.h"
#include "device/driver_requests.h"
#include "engine/agent_state.h"
#include "recording/recorder.h"

namespace agent {

namespace {

// Key index of a G-key code with a key slot, or -1 (the further G-keys 6..17
// have none).
std::int32_t SlotKeyOf(std::uint32_t code) {
    if (code >= device::kEventGKeyFirst && code < device::kEventGKeyFirst + engine::kKeysPerMode) {
        return static_cast<std::int32_t>(code - device::kEventGKeyFirst);
    }
    return -1;
}

}  // namespace

platform::LResult CHalvoHidDlg::OnDeviceKeyEvent(platform::WParam wParam, platform::LParam lParam) {
    // The configuration program sees every event first, whatever follows.
    companions::NotifyConfigProgram(companions::WM_CONFIG_DEVICE_EVENT, wParam, lParam);

    const auto code = static_cast<std::uint32_t>(wParam);
    if ((code & device::kEventReleaseBit) != 0) {
        if (const std::int32_t key = SlotKeyOf(code & ~device::kEventReleaseBit); key >= 0) {
            OnGKeyRelease(static_cast<std::uint32_t>(key));
        }
        return 0;
    }
    if (const std::int32_t key = SlotKeyOf(code); key >= 0) {
        OnGKeyPress(static_cast<std::uint32_t>(key));
    } else if (code >= device::kEventMode1 && code < device::kEventMode1 + engine::kModes) {
        OnModeKey(code - device::kEventMode1);
    } else if (code == device::kEventRecordStart) {
        StartRecording();
    } else if (code == device::kEventRecordEnd) {
        recording::EndRecording(*this, engine::TheAgentState(), driver_);
    } else if (code >= device::kEventBacklight0 &&
               code < device::kEventBacklight0 + device::kBacklightLevels) {
        // The keyboard sets its backlight itself; the level is kept for the
        // configuration program.
        WriteLight(static_cast<std::int32_t>(code - device::kEventBacklight0));
    } else if (code == device::kEventDeviceRemoved) {
        OnDeviceRemoved();
    } else if (code == device::kEventDeviceAttached) {
        OnDeviceAttached();
    }
    return 0;
}

void CHalvoHidDlg::OnGKeyPress(std::uint32_t key) {
    if (m_recording != 0 && m_recordKey == -1) {
        // This press only names the key the recording goes to.
        m_recordKey = static_cast<std::int32_t>(key);
        return;
    }
    engine::AgentState& state = engine::TheAgentState();
    state.keyHeld[key].store(1);
    if (const auto slot = ReadKeyAssignment(state, state.CurrentMode(), key)) {
        RunKeyAssignment(*slot, *this);
    }
}

void CHalvoHidDlg::OnGKeyRelease(std::uint32_t key) {
    engine::TheAgentState().keyHeld[key].store(0);
    // A hold handed over to a later hold key runs on until that key's own
    // release.
    if (m_holdKey == static_cast<std::int32_t>(key)) {
        engine::TheAgentState().releaseHeldKey.store(1);
        m_holdKey = -1;
    }
}

void CHalvoHidDlg::EndHeldKeyJobs() {
    engine::AgentState& state = engine::TheAgentState();
    for (auto& held : state.keyHeld) {
        held.store(0);
    }
    // Also ends a hold posted but not yet taken: every new hold lowers the
    // flag before it is posted.
    state.releaseHeldKey.store(1);
    m_holdKey = -1;
}

void CHalvoHidDlg::OnModeKey(std::uint32_t mode) {
    engine::AgentState& state = engine::TheAgentState();
    if (state.CurrentMode() != mode) {
        state.SetCurrentMode(mode);
        WriteCurrentMode(mode);
        companions::ShowProfileOsd(state);
    }
    // Until a first step is captured, a recording follows the mode keys.
    if (m_recording != 0 && m_recordCount == 0) {
        state.recordMode = state.CurrentMode();
    }
    // The keyboard changed its mode itself; only the lighting follows.
    if (state.config.agentDisabled == 0) {
        platform::postMessage(GetSafeHwnd(), WM_APPLY_LIGHTING, 0, 0);
    }
}

void CHalvoHidDlg::OnDeviceRemoved() {
    EndHeldKeyJobs();
    if (m_devicePlugged == 0) {
        return;
    }
    KillTimer(FOREGROUND_TIMER_ID);
    m_devicePlugged = 0;
    WriteDevicePlug(0);
    companions::NotifyTrayPresence(false);
    companions::NotifyConfigProgram(companions::WM_CONFIG_DEVICE_PRESENCE, 0,
                                    companions::kDevicePresenceTag);
}

void CHalvoHidDlg::OnDeviceAttached() {
    // The tray program is started on every attach, known or not.
    companions::LaunchTrayProgram();
    if (m_devicePlugged != 0) {
        return;
    }
    SetTimer(FOREGROUND_TIMER_ID, kForegroundCheckMs);
    WriteLight(device::QueryLightLevel(driver_));
    // Written back so that the value exists afterwards, zeros if it was
    // missing.
    ReadBackLight(m_backLight);
    WriteBackLight(m_backLight);
    const engine::AgentState& state = engine::TheAgentState();
    if (state.config.agentDisabled != 0) {
        device::SendLightEffect(driver_, device::LIGHT_EFFECT_OFF);
        device::SendKeyMode(driver_, device::KEY_MODE_STANDALONE);
    } else {
        device::SendKeyMode(driver_, device::KEY_MODE_AGENT);
        platform::postMessage(GetSafeHwnd(), WM_APPLY_LIGHTING, 1, 0);
    }
    m_devicePlugged = 1;
    WriteDevicePlug(1);
    companions::NotifyTrayPresence(true);
    companions::NotifyConfigProgram(companions::WM_CONFIG_DEVICE_PRESENCE, 1,
                                    companions::kDevicePresenceTag);
}

}  // namespace agent
