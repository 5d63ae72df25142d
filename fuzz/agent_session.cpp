#include "fuzz/agent_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "agent/agent_messages.h"
#include "device/device_events.h"
#include "engine/agent_state.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "fuzz/invariants.h"
#include "fuzz/slot_maker.h"
#include "platform/desktop.h"
#include "platform/messages.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "recording/hook_event.h"

namespace fuzz {

namespace {

using namespace std::chrono_literals;

constexpr std::u16string_view kSlotValues[kSessionProfiles] = {u"slots0", u"slots1", u"slots2"};
constexpr platform::ProcessId kGameProcess = 0x0A00;
constexpr platform::ProcessId kOtherProcess = 0x0B00;
// What a settled agent may take in real time: the reader's hand-over of an
// event, the worker's way to its next message. Far above what they need.
constexpr auto kSettleLimit = 2s;
// The simulated time that passes at once, at most, while the worker plays
// and while it has nothing to do (a timer then falls due once per step).
constexpr std::uint32_t kTimeStepMs = 50;
constexpr std::uint32_t kIdleTimeStepMs = 500;
// A counted repetition the player stops again after this long; the slots
// this target makes play a few times, so only a stop that went unheard
// gets there. A job still playing at the limit plays on whatever stops it:
// a stop is taken only between plays, and the longest single play is a
// recording of every wait an input can make, about two minutes (a slot this
// target makes plays 16 seconds at most). Jobs queued behind it each get
// their own time: a player who pressed a long counted macro twenty times
// has queued twenty plays, each stopped in turn.
constexpr std::uint32_t kStopAgainMs = 30000;
constexpr std::uint32_t kJobPlaysOnLimitMs = 3 * 60 * 1000;
// A job the agent could not end in its own bounded wait is waited for here,
// so that the next agent starts without it.
constexpr std::uint32_t kWorkerEndMs = 60000;
// A thread whose handle is signalled still runs its thread-local
// destructors; far more than that takes.
constexpr auto kThreadExitLimit = 10s;

// The threads of this process, as the kernel lists them.
std::size_t ProcessThreads() {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task");
         it != std::filesystem::directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

// The default assignments: every kind of play on some G-key of profiles
// "one" and "two", in every mode.
struct DefaultSlot {
    std::uint32_t profile, mode, key;
    SlotKind kind;
    std::uint8_t param;
};
constexpr DefaultSlot kDefaultSlots[] = {
    {0, 0, 0, SlotKind::TypeOnce, 14},     {0, 0, 1, SlotKind::TypeCounted, 2},
    {0, 0, 2, SlotKind::TypeWhileHeld, 3}, {0, 0, 3, SlotKind::TypeToggled, 4},
    {0, 0, 4, SlotKind::HoldKey, 22},      {0, 0, 5, SlotKind::Launch, 1},
    {0, 1, 0, SlotKind::PressOnly, 0},     {0, 1, 1, SlotKind::PressOnly, 3},
    {0, 1, 2, SlotKind::HoldKey, 1},       {0, 1, 3, SlotKind::LongPause, 7},
    {0, 1, 4, SlotKind::TypeToggled, 80},  {0, 1, 5, SlotKind::ShortcutCode, 1},
    {0, 2, 0, SlotKind::TypeOnce, 0xC5},   {0, 2, 1, SlotKind::TypeWhileHeld, 0x86},
    {1, 0, 0, SlotKind::TypeToggled, 6},   {1, 0, 1, SlotKind::HoldKey, 9},
    {1, 0, 2, SlotKind::TypeWhileHeld, 2}, {1, 0, 3, SlotKind::PressOnly, 2},
    {1, 1, 0, SlotKind::TypeCounted, 4},   {1, 2, 0, SlotKind::LongPause, 2},
};

}  // namespace

// A window of a program other than the agent, for the foreground.
struct AgentSession::ProgramWindow final : platform::WindowHandler {
    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
    platform::WindowHandle handle = platform::WindowHandle::None;
};

AgentSession::AgentSession()
    : standIn_(std::make_shared<driver_standin::SimStandInDevice>()),
      config_(std::make_unique<engine::ConfigBlock>()),
      tables_(std::make_unique<std::array<engine::KeySlotTable, kSessionProfiles>>()),
      initialConfig_(std::make_unique<engine::ConfigBlock>()),
      initialTables_(std::make_unique<std::array<engine::KeySlotTable, kSessionProfiles>>()) {
    platform::sim::reset();
    // Time passes only as the input says: the worker plays as much as that
    // allows, and no more, instead of racing through virtual pauses.
    platform::sim::useManualClock(true);
    platform::sim::setProcesses(
        {{kGameProcess, std::u16string(kGameProgram)}, {kOtherProcess, u"notepad.exe"}});
    const platform::ProcessId owners[] = {kGameProcess, kOtherProcess};
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        programs_[i] = std::make_unique<ProgramWindow>();
        programs_[i]->handle = platform::createWindow({}, *programs_[i]);
        platform::sim::setWindowProcess(programs_[i]->handle, owners[i]);
    }

    engine::ConfigBlock& config = *initialConfig_;
    std::memset(&config, 0, sizeof(config));
    config.osdEnabled = 1;
    config.profileCount = kSessionProfiles;
    const char16_t* names[] = {u"one", u"two", u"three"};
    for (std::uint32_t p = 0; p < kSessionProfiles; ++p) {
        engine::SetText(config.profiles[p].name, names[p]);
        engine::SetText(config.profiles[p].slotValueName, kSlotValues[p]);
        config.profiles[p].modeLights[0].effectOn = 1;
        config.profiles[p].modeLights[0].effectKind = p;
        config.profiles[p].modeLights[1].speedIndex = 5;
    }
    engine::SetText(config.profiles[1].linkedProgram, kGameProgram);
    config.profiles[2].switchLock = 1;
    for (engine::KeySlotTable& table : *initialTables_) {
        engine::ResetKeySlots(table);
    }
    for (const DefaultSlot& slot : kDefaultSlots) {
        MakeSlot((*initialTables_)[slot.profile].slots[slot.mode][slot.key], slot.key, slot.kind,
                 slot.param);
    }

    standIn_->setPlugged(true);
    platform::sim::registerDevice(device::kDevicePath, standIn_);
    RestoreProfiles();
    threadsWithoutAgent_ = ProcessThreads();
    StartAgent();
    Reset();
}

AgentSession::~AgentSession() {
    StopAgent();
    for (auto& program : programs_) {
        platform::destroyWindow(program->handle);
    }
    platform::sim::unregisterDevice(device::kDevicePath);
}

void AgentSession::StartAgent() {
    driver_ = std::make_unique<device::CUSBDriver>();
    window_ = std::make_unique<agent::CHalvoHidDlg>(*driver_);
    Check(window_->Create(), "the agent window is not created");
    agentWindow_ = window_->GetSafeHwnd();
    Pump();
}

void AgentSession::StopAgent() {
    window_->DestroyWindow();
    if (window_->m_hWorkerThread) {
        Check(platform::waitForSingleObject(window_->m_hWorkerThread.get(), kWorkerEndMs) ==
                  platform::WaitResult::Signaled,
              "the playback worker does not end");
    }
    Pump();
    window_.reset();
    driver_.reset();
    agentWindow_ = platform::WindowHandle::None;
    gKeysDown_.reset();
    CheckNoKeyLeftDown();
}

void AgentSession::WithAgentStopped(void (*what)()) {
    StopAgent();
    const auto limit = std::chrono::steady_clock::now() + kThreadExitLimit;
    while (ProcessThreads() > threadsWithoutAgent_) {
        Check(std::chrono::steady_clock::now() < limit, "a thread of the ended agent never ends");
        std::this_thread::sleep_for(1ms);
    }
    what();
    StartAgent();
    Reset();
}

void AgentSession::Restart() {
    StopAgent();
    StartAgent();
}

void AgentSession::RestoreProfiles() {
    std::memcpy(config_.get(), initialConfig_.get(), sizeof(*config_));
    std::memcpy(tables_.get(), initialTables_.get(), sizeof(*tables_));
    platform::sim::clearRegistry();
    const engine::SettingsKey key = engine::SettingsKey::Create();
    key.WriteRecord(engine::kConfigValue, *config_);
    for (std::uint32_t p = 0; p < kSessionProfiles; ++p) {
        key.WriteRecord(kSlotValues[p], (*tables_)[p]);
    }
    key.WriteDword(engine::kCurrentProfileValue, 0);
    key.WriteDword(engine::kCurrentModeValue, 0);
}

bool AgentSession::StoredRecordsChanged() const {
    if (edited_) {
        return true;
    }
    for (const platform::sim::RegistryWrite& write : platform::sim::registryWrites()) {
        if (write.name == engine::kConfigValue) {
            return true;
        }
        for (const std::u16string_view slots : kSlotValues) {
            if (write.name == slots) {
                return true;
            }
        }
    }
    return false;
}

void AgentSession::Reset() {
    if (platform::sendMessage(agentWindow_, agent::WM_QUERY_RECORDING, 0, 0) != 0) {
        Send(agent::WM_SELECT_MODE, 4, 1, false);
    }
    engine::AgentState& state = engine::TheAgentState();
    // The large records are stored and loaded again only when something
    // changed them: that is most of the cost of a reset.
    if (StoredRecordsChanged() || state.CurrentProfile() != 0) {
        RestoreProfiles();
        Send(agent::WM_RELOAD_PROFILES, 0, 0, false);
        edited_ = false;
    }
    if (state.CurrentMode() != 0) {
        Send(agent::WM_SELECT_MODE, 1, 0, false);
    }
    state.releaseHeldKey.store(0);
    state.stopRepeat.store(0);
    platform::setForegroundWindow(programs_[1]->handle);
    if (!ReaderRuns()) {
        // A lock or a console disconnect left the driver closed.
        Send(agent::WM_REOPEN_DEVICE, 0, 0, false);
    }
    SetPlugged(true);
    Pump();
    platform::sim::clearKeyEvents();
    platform::sim::clearRegistryWrites();
    platform::sim::clearProgramStarts();
    platform::sim::clearLibraryLoads();  // the agent loads the hook library at each start
    standIn_->clearRequests();
}

template <class Done>
void AgentSession::PumpUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + kSettleLimit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        Pump();
        std::this_thread::yield();
    }
}

void AgentSession::Pump() {
    platform::Message message;
    for (int i = 0; i < 256 && platform::peekMessage(message); ++i) {
        platform::dispatchMessage(message);
    }
}

void AgentSession::NoteGKey(std::uint32_t code) {
    const std::uint32_t press = code & ~device::kEventReleaseBit;
    if (press >= device::kEventGKeyFirst &&
        press < device::kEventGKeyFirst + engine::kKeysPerMode) {
        gKeysDown_.set(press - device::kEventGKeyFirst, (code & device::kEventReleaseBit) == 0);
    }
}

void AgentSession::PressGKey(std::uint32_t key) {
    DeviceEvent(device::kEventGKeyFirst + key);
}

void AgentSession::ReleaseGKey(std::uint32_t key) {
    DeviceEvent((device::kEventGKeyFirst + key) | device::kEventReleaseBit);
}

void AgentSession::DeviceEvent(std::uint32_t code) {
    NoteGKey(code);
    platform::sendMessage(agentWindow_, device::WM_DEVICE_KEY_EVENT, code, 0);
    Pump();
}

void AgentSession::ReaderEvent(std::uint32_t code) {
    NoteGKey(code);
    standIn_->queueEvent(code);
    if (ReaderRuns() && standIn_->waitUntilDrained(kSettleLimit)) {
        // Posted on the reader's way back to its semaphore: until then a
        // release sent straight to the window could overtake the press.
        PumpUntil([this] { return standIn_->readerWaits(); });
    }
    Pump();
}

bool AgentSession::ReaderRuns() const {
    return driver_->DeviceHandle() != platform::Handle::Null && standIn_->hasSemaphore();
}

void AgentSession::WaitForPlugged(bool plugged) {
    if (!ReaderRuns()) {
        return;
    }
    PumpUntil([&] { return (window_->m_devicePlugged != 0) == plugged; });
}

void AgentSession::SetPlugged(bool plugged) {
    if (standIn_->plugged() == plugged && (window_->m_devicePlugged != 0) == plugged) {
        return;
    }
    if (plugged) {
        standIn_->plug();
    } else {
        standIn_->unplug();
    }
    if (ReaderRuns()) {
        standIn_->waitUntilDrained(kSettleLimit);
    }
    WaitForPlugged(plugged);
}

void AgentSession::TypedKey(std::uint8_t vk, bool release) {
    platform::sendMessage(agentWindow_, recording::WM_HOOK_KEY_EVENT, vk,
                          release ? recording::kHookReleaseFlag : 0);
    Pump();
}

void AgentSession::Send(std::uint32_t message, platform::WParam wParam, platform::LParam lParam,
                        bool post) {
    if (post) {
        platform::postMessage(agentWindow_, message, wParam, lParam);
    } else {
        platform::sendMessage(agentWindow_, message, wParam, lParam);
    }
    Pump();
}

bool AgentSession::WorkerIdle() const {
    const platform::ThreadId worker = engine::TheAgentState().workerThreadId;
    return worker == 0 || platform::sim::threadIdle(worker);
}

void AgentSession::Settle() {
    const platform::ThreadId worker = engine::TheAgentState().workerThreadId;
    if (worker != 0) {
        platform::sim::waitUntilThreadIdle(worker, kSettleLimit);
    }
    Pump();
}

std::uint32_t AgentSession::TimeStepMs() const {
    // A long pause of the worker passes in the longer steps: it has nothing
    // to do until its end.
    if (const auto end = platform::sim::clockWaitEnd(engine::TheAgentState().workerThreadId)) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*end - platform::sim::now()).count();
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, std::int64_t{kTimeStepMs},
                                                                   std::int64_t{kIdleTimeStepMs}));
    }
    return WorkerIdle() ? kIdleTimeStepMs : kTimeStepMs;
}

void AgentSession::Wait(std::uint32_t ms) {
    // In steps, so that timers, the worker's pauses and this thread take
    // turns as they would; longer ones while the worker has nothing to play.
    while (ms > 0) {
        const std::uint32_t step = std::min(ms, TimeStepMs());
        platform::sim::advanceTime(std::chrono::milliseconds(step));
        Settle();
        ms -= step;
    }
    Settle();
}

void AgentSession::BringToForeground(Foreground which) {
    switch (which) {
        case Foreground::Game:
            platform::setForegroundWindow(programs_[0]->handle);
            break;
        case Foreground::Other:
            platform::setForegroundWindow(programs_[1]->handle);
            break;
        default:
            platform::setForegroundWindow(agentWindow_);
            break;
    }
}

engine::KeySlot& AgentSession::Slot(std::uint32_t profile, std::uint32_t mode, std::uint32_t key) {
    edited_ = true;
    return (*tables_)[profile % kSessionProfiles]
        .slots[mode % engine::kModes][key % engine::kKeysPerMode];
}

engine::ConfigBlock& AgentSession::Config() {
    edited_ = true;
    return *config_;
}

void AgentSession::StoreAndReload(std::optional<std::uint32_t> profileTable, bool reload,
                                  bool showOsd) {
    edited_ = true;
    const engine::SettingsKey key = engine::SettingsKey::Create();
    if (profileTable) {
        key.WriteRecord(kSlotValues[*profileTable % kSessionProfiles],
                        (*tables_)[*profileTable % kSessionProfiles]);
    } else {
        key.WriteRecord(engine::kConfigValue, *config_);
    }
    if (reload) {
        Send(agent::WM_RELOAD_PROFILES, showOsd ? 1 : 0, 0, false);
    }
}

void AgentSession::SetStoredCurrentProfile(std::uint32_t profile) {
    edited_ = true;
    engine::SettingsKey::Create().WriteDword(engine::kCurrentProfileValue, profile);
}

void AgentSession::CheckQuiet() {
    const engine::AgentState& state = engine::TheAgentState();
    for (std::uint32_t key = 0; key < engine::kKeysPerMode; ++key) {
        if (gKeysDown_.test(key)) {
            ReleaseGKey(key);
        }
    }
    SetPlugged(false);
    TypedKey(static_cast<std::uint8_t>(recording::kVkCancel), false);
    TypedKey(static_cast<std::uint8_t>(recording::kVkCancel), true);
    Send(agent::WM_STOP_REPEAT, 0, 0, false);

    // What is still queued plays out, time passing as it asks. A stop ends
    // only the repetition running; the player stops each job the worker
    // takes next.
    Settle();
    std::uint32_t jobMs = 0;
    std::uint32_t sinceStopMs = 0;
    std::size_t queued = platform::sim::postedMessageCount(state.workerThreadId);
    while (!WorkerIdle() || platform::sim::threadWaitsForClock(state.workerThreadId)) {
        Check(jobMs < kJobPlaysOnLimitMs, "a job of the playback worker plays on after every stop");
        if (sinceStopMs >= kStopAgainMs) {
            Send(agent::WM_STOP_REPEAT, 0, 0, false);
            sinceStopMs = 0;
        }
        const std::uint32_t step = std::min(TimeStepMs(), kStopAgainMs - sinceStopMs);
        Wait(step);
        jobMs += step;
        sinceStopMs += step;
        const std::size_t left = platform::sim::postedMessageCount(state.workerThreadId);
        if (left < queued) {
            jobMs = 0;
            sinceStopMs = 0;
            Send(agent::WM_STOP_REPEAT, 0, 0, false);
        }
        queued = left;
    }
    Check(platform::isWindow(agentWindow_), "the agent window is gone");
    for (std::uint32_t key = 0; key < engine::kKeysPerMode; ++key) {
        Check(state.toggleActive[key].load() == 0,
              "a toggled repetition is still on: G" + std::to_string(key + 1));
        Check(state.keyHeld[key].load() == 0,
              "a key is still taken for held: G" + std::to_string(key + 1));
    }
    CheckNoKeyLeftDown();
}

void AgentSession::CheckRecords() const {
    CheckDeviceRequests(*standIn_);
    CheckRegistryWrites();
}

}  // namespace fuzz
