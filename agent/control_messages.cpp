// The agent window's default window procedure: the control messages from the
// configuration program, the lighting message the agent posts to itself, and
// the end of the Windows session. Everything else goes on to the system.
#include "agent/agent_messages.h"
#include "agent/halvo_hid_dlg.h"
#include "agent/settings.h"
#include "companions/osd.h"
#include "companions/tray.h"
#include "device/device_request.h"
#include "device/driver_requests.h"
#include "device/lighting_effects.h"
#include "device/speed_table.h"
#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "engine/key_slot.h"
#include "engine/profile_loader.h"
#include "recording/recorder.h"

namespace agent {

namespace {

constexpr platform::WParam kSelectModeRecording = 4;

}  // namespace

platform::LResult CHalvoHidDlg::DefWindowProc(std::uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    engine::AgentState& state = engine::TheAgentState();
    switch (message) {
        case WM_RELOAD_PROFILES:
            OnReloadProfiles(wParam);
            break;
        case WM_WRITE_PROFILE_TO_DEVICE:
            WriteProfileToDevice(wParam);
            break;
        case WM_SELECT_MODE:
            OnSelectMode(wParam, lParam);
            break;
        case WM_QUERY_RECORDING:
            return m_recording;
        case WM_SET_CONFIG_WORD:
            device::SendConfigWord(driver_, static_cast<std::uint16_t>(wParam));
            break;
        case WM_QUERY_LIGHT_LEVEL:
            return device::QueryLightLevel(driver_);
        case WM_QUERY_DEVICE_STATUS:
            return device::QueryDeviceStatus(driver_);
        case WM_SET_CONFIG_BYTE:
            device::SendConfigByte(driver_, static_cast<int>(wParam & 0xFF));
            break;
        case WM_SELECT_RECORD_KEY:
            OnSelectRecordKey(wParam);
            break;
        case WM_STOP_REPEAT:
            state.stopRepeat.store(1);
            break;
        case WM_APPLY_LIGHTING:
            if (!OnApplyLighting(wParam)) {
                return 1;
            }
            break;
        case WM_REOPEN_DEVICE:
            OnReopenDevice();
            break;
        case platform::msg::kWtsSessionChange:
            OnSessionChange(wParam);
            break;
        case platform::msg::kPowerBroadcast:
            if (wParam == platform::msg::kPowerResumeSuspend ||
                wParam == platform::msg::kPowerResumeAutomatic) {
                RenewKeyboardHook();
            }
            break;
        case platform::msg::kEndSession:
            // Windows ends the process soon after this returns: leave the
            // keyboard on its own now, as WM_CLOSE would.
            if (wParam != 0) {
                DestroyWindow();
                return 0;
            }
            break;
        default:
            if (m_uninstallMessage != 0 && message == m_uninstallMessage) {
                companions::LaunchTrayProgram();
            }
            break;
    }
    return WindowObject::DefWindowProc(message, wParam, lParam);
}

void CHalvoHidDlg::OnReloadProfiles(platform::WParam showOsd) {
    engine::AgentState& state = engine::TheAgentState();
    const std::uint32_t wasDisabled = state.config.agentDisabled;
    engine::LoadProfiles(state);
    if (state.config.agentDisabled != 0) {
        device::SendLightEffect(driver_, device::LIGHT_EFFECT_OFF);
        device::SendKeyMode(driver_, device::KEY_MODE_STANDALONE);
        // A running hold lets its key go; repetitions end after their play.
        EndHeldKeyJobs();
        state.stopRepeat.store(1);
        KillTimer(LIGHTING_TIMER_ID);
    } else {
        device::SendKeyMode(driver_, device::KEY_MODE_AGENT);
        // releaseHeldKey stays as it is: a hold the worker has not yet
        // taken or seen end must not come back to life (every new hold
        // lowers the flag before it starts).
        state.stopRepeat.store(0);
        platform::postMessage(GetSafeHwnd(), WM_APPLY_LIGHTING, wasDisabled != 0 ? 1 : 0, 0);
    }
    if (showOsd == 1) {
        companions::ShowProfileOsd(state);
    }
}

void CHalvoHidDlg::OnSelectMode(platform::WParam mode, platform::LParam endRecording) {
    engine::AgentState& state = engine::TheAgentState();
    if (mode >= 1 && mode <= engine::kModes) {
        const auto index = static_cast<std::uint32_t>(mode - 1);
        state.SetCurrentMode(index);
        device::SendMode(driver_, static_cast<int>(mode));
        WriteCurrentMode(index);
        if (state.config.agentDisabled == 0) {
            platform::postMessage(GetSafeHwnd(), WM_APPLY_LIGHTING, 0, 0);
        }
    } else if (mode == kSelectModeRecording) {
        if (endRecording != 0) {
            recording::EndRecording(*this, state, driver_);
        } else {
            StartRecording();
        }
    }
}

void CHalvoHidDlg::StartRecording() {
    RenewKeyboardHook();
    recording::StartRecording(*this, engine::TheAgentState(), driver_);
}

void CHalvoHidDlg::RenewKeyboardHook() {
    // The library hooks anew when asked again while it runs.
    m_hookLibrary.InstallHook(GetSafeHwnd());
}

void CHalvoHidDlg::OnSessionChange(platform::WParam state) {
    if (state == device::kWtsSessionUnlock || state == device::kWtsConsoleConnect) {
        RenewKeyboardHook();
    }
}

void CHalvoHidDlg::OnSelectRecordKey(platform::WParam key) {
    if (m_recording != 0 && m_recordKey == -1 && key < engine::kKeysPerMode) {
        m_recordKey = static_cast<std::int32_t>(key);
    }
}

bool CHalvoHidDlg::OnApplyLighting(platform::WParam applyAll) {
    engine::AgentState& state = engine::TheAgentState();
    engine::LoadProfiles(state);
    if (state.config.agentDisabled != 0) {
        return false;
    }
    const engine::ModeLightRecord record = device::CurrentLightRecord(state);
    const auto speed = static_cast<int>(record.speedIndex);
    if (applyAll != 0) {
        device::SendEffectSpeed(driver_, speed);
        ApplyLightingEffect();
    } else {
        // The colour and the reserved fields are the keyboard's business:
        // a change there alone sends nothing.
        const engine::ModeLightRecord& applied = m_appliedLighting;
        if (record.effectOn != applied.effectOn || record.effectKind != applied.effectKind ||
            record.screenSaverOnly != applied.screenSaverOnly) {
            ApplyLightingEffect();
        }
        if (record.speedIndex != applied.speedIndex) {
            // A faster speed shortens the wait for the next step at once.
            const std::int32_t ticks = device::ColourCycleTicks(record.speedIndex);
            if (m_lightCountdown > ticks) {
                m_lightCountdown = ticks;
            }
            device::SendEffectSpeed(driver_, speed);
        }
    }
    m_appliedLighting = record;
    return true;
}

void CHalvoHidDlg::OnReopenDevice() {
    // Releases fetched on the old handle are lost with it.
    EndHeldKeyJobs();
    if (driver_.DeviceHandle() != platform::Handle::Null) {
        driver_.Close();
    }
    // When the keyboard is there, the open posts the attach event, which
    // starts timer 1 and writes "DevicePlug".
    driver_.Open(device::kDevicePath);
    device::SendKeyMap(driver_);
    if (engine::TheAgentState().config.agentDisabled != 0) {
        device::SendKeyMode(driver_, device::KEY_MODE_STANDALONE);
    } else {
        device::SendKeyMode(driver_, device::KEY_MODE_AGENT);
        platform::postMessage(GetSafeHwnd(), WM_APPLY_LIGHTING, 0, 0);
    }
}

}  // namespace agent
