#include "agent/halvo_hid_dlg.h"

#include "agent/agent_messages.h"
#include "agent/settings.h"
#include "companions/config_program.h"
#include "companions/osd.h"
#include "companions/tray.h"
#include "device/device_request.h"
#include "device/driver_requests.h"
#include "device/lighting_effects.h"
#include "device/profile_writer.h"
#include "engine/agent_state.h"
#include "engine/key_synthesis.h"
#include "engine/playback_worker.h"
#include "engine/profile_loader.h"
#include "engine/string_table.h"
#include "platform/desktop.h"
#include "platform/threads.h"
#include "recording/recorder.h"

namespace agent {

namespace {
using Entry = framework::MessageMapEntry<CHalvoHidDlg>;

// Long enough for the running play to reach its next check of the stop
// flags, short enough that a macro with long delays does not hold up the
// end of the process.
constexpr std::uint32_t kWorkerEndWaitMs = 2000;
}  // namespace

static_assert(LIGHTING_TIMER_ID == device::kLightingTimerId);

// The process registered the same name already; the number is the same.
CHalvoHidDlg::CHalvoHidDlg(device::CUSBDriver& driver)
    : driver_(driver), m_uninstallMessage(platform::registerWindowMessage(kUninstallMessageName)) {}

CHalvoHidDlg::~CHalvoHidDlg() = default;

bool CHalvoHidDlg::Create() {
    // Never shown: WS_POPUP without WS_VISIBLE, one pixel at (1, 1).
    return CreateEx(0, {}, kAgentWindowTitle, platform::style::kPopup, 1, 1, 1, 1);
}

bool CHalvoHidDlg::OnWndMsg(std::uint32_t message, platform::WParam wParam, platform::LParam lParam,
                            platform::LResult& result) {
    static constexpr std::array kMessageMap{
        Entry{platform::msg::kCreate, &CHalvoHidDlg::OnCreate},
        Entry{platform::msg::kDestroy, &CHalvoHidDlg::OnDestroy},
        Entry{WM_DEVICE_KEY_EVENT, &CHalvoHidDlg::OnDeviceKeyEvent},
        Entry{WM_HOOK_KEY_EVENT, &CHalvoHidDlg::OnHookKeyEvent},
        Entry{platform::msg::kTimer, &CHalvoHidDlg::OnTimer},
    };
    return framework::DispatchMessageMap(*this, kMessageMap, message, wParam, lParam, result);
}

platform::LResult CHalvoHidDlg::OnCreate(platform::WParam, platform::LParam) {
    if (Default() == -1) {
        return -1;
    }
    m_shellApartment = platform::ShellApartment::enter();
    engine::AgentState& state = engine::TheAgentState();
    for (std::size_t key = 0; key < engine::kKeysPerMode; ++key) {
        state.toggleActive[key].store(0);
        state.keyHeld[key].store(0);
    }
    state.holdsPosted.store(0);
    state.holdsTaken.store(0);
    state.workerEnding.store(0);
    engine::BeginKeySynthesis();
    // The worker lives until the window is destroyed; it acts only on what
    // this thread posts later, so it may start before the profiles are loaded.
    engine::PlaybackWorkerThread worker =
        engine::StartPlaybackWorker(state, &companions::NotifyMacroState);
    m_hWorkerThread = std::move(worker.handle);

    engine::LoadStringTable(engine::StringTablePath());
    engine::LoadProfiles(state);

    // The reader must exist before Open hands the driver its semaphore. The
    // key map is remembered even when the device is missing, for the next
    // reconnection.
    driver_.SetConnectionLostHandler([this] { EndHeldKeyJobs(); });
    driver_.Start(GetSafeHwnd());
    const bool opened = driver_.Open(device::kDevicePath) != 0;
    device::SendKeyMap(driver_);
    if (opened) {
        device::SendKeyMode(driver_, device::KEY_MODE_STANDALONE);
        platform::sleepMs(100);
        device::SendKeyMode(driver_, state.config.agentDisabled != 0 ? device::KEY_MODE_STANDALONE
                                                                     : device::KEY_MODE_AGENT);
        platform::sleepMs(100);
        SetTimer(FOREGROUND_TIMER_ID, kForegroundCheckMs);
        WriteDevicePlug(device::QueryPlugged(driver_) ? 1 : 0);
    }
    companions::LaunchTrayProgram();

    // Switched on once for the whole run: outside a recording its events
    // still carry the Ctrl+Break stop.
    m_hookLibrary.LoadHookLibrary();
    m_hookLibrary.InstallHook(GetSafeHwnd());
    m_hookLibrary.SetHookStatus(1);
    // For the unlock, after which the hook is put in anew.
    platform::registerSessionNotification(GetSafeHwnd());
    return 0;
}

platform::LResult CHalvoHidDlg::OnDestroy(platform::WParam, platform::LParam) {
    const platform::LResult result = Default();
    // First, so that a running hold or repetition types nothing more while
    // the rest comes down, however long that takes.
    EndPlayback();
    driver_.SetConnectionLostHandler({});
    platform::unregisterSessionNotification(GetSafeHwnd());
    // The library's thread has ended once removehook returns, so it can go.
    m_hookLibrary.SetHookStatus(0);
    m_hookLibrary.RemoveHook();
    m_hookLibrary.Unload();
    // Leave the keyboard working on its own, with the lighting effect off,
    // while the device is still open. The reader ends first: a fetch that
    // the driver holds pending would hold these requests up on the same
    // handle, and events fetched now would reach no handler.
    driver_.StopEvents();
    device::SendLightEffect(driver_, device::LIGHT_EFFECT_OFF);
    device::SendKeyMode(driver_, device::KEY_MODE_STANDALONE);
    KillTimer(FOREGROUND_TIMER_ID);
    m_recordBuffer.reset();
    companions::CloseOsd();
    driver_.Stop();
    if (driver_.DeviceHandle() != platform::Handle::Null) {
        driver_.Close();
    }
    m_shellApartment = {};
    return result;
}

void CHalvoHidDlg::EndPlayback() {
    // No key may stay down in Windows after the agent: first the worker ends
    // its hold or repetition (a hold releases its key as it ends), then every
    // key the agent's own events left down, macros included, is released.
    if (engine::StopPlaybackWorker(engine::TheAgentState(), m_hWorkerThread.get(),
                                   kWorkerEndWaitMs)) {
        m_hWorkerThread.reset();
    }
    engine::EndKeySynthesis();
}

platform::LResult CHalvoHidDlg::OnHookKeyEvent(platform::WParam vk, platform::LParam flags) {
    return recording::OnHookKeyEvent(*this, engine::TheAgentState(), driver_, vk, flags);
}

void CHalvoHidDlg::ApplyLightingEffect() {
    device::ApplyLightingEffect(Lighting(), device::CurrentLightRecord(engine::TheAgentState()));
}

void CHalvoHidDlg::RunColourCycleStep() {
    device::RunColourCycleStep(driver_, device::CurrentLightRecord(engine::TheAgentState()),
                               m_undimmed, device::LastCycleStep());
}

void CHalvoHidDlg::CountDownColourCycle() {
    device::CountDownColourCycle(Lighting(), device::CurrentLightRecord(engine::TheAgentState()));
}

void CHalvoHidDlg::WriteProfileToDevice(std::uint64_t profileIndex) {
    device::WriteProfileToDevice(driver_, engine::TheAgentState().config, profileIndex,
                                 m_devicePlugged);
}

device::LightingContext CHalvoHidDlg::Lighting() {
    return {driver_, GetSafeHwnd(), m_lightCountdown, m_undimmed, device::LastCycleStep()};
}

}  // namespace agent
