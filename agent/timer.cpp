// The agent window's timers: the foreground-program check while the
// keyboard is attached, and the lighting tick.
#include "agent/agent_messages.h"
#include "agent/halvo_hid_dlg.h"
#include "companions/foreground_switch.h"
#include "device/lighting_effects.h"
#include "engine/agent_state.h"

namespace agent {

platform::LResult CHalvoHidDlg::OnTimer(platform::WParam timerId, platform::LParam) {
    if (timerId == FOREGROUND_TIMER_ID) {
        CheckForegroundProgram();
    } else if (timerId == LIGHTING_TIMER_ID) {
        LightingTick();
    }
    return Default();
}

void CHalvoHidDlg::LightingTick() {
    device::LightingTick(Lighting(), device::CurrentLightRecord(engine::TheAgentState()),
                         m_screenSaverLit);
}

void CHalvoHidDlg::CheckForegroundProgram() {
    companions::CheckForegroundProgram(engine::TheAgentState(), m_foregroundProgram,
                                       {GetSafeHwnd(), WM_APPLY_LIGHTING, m_appliedLighting});
}

}  // namespace agent
