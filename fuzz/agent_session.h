// One running agent for a whole fuzzing process: its window on this thread,
// with its playback worker, its event reader and the stand-in driver, kept
// alive from input to input and brought back to the same known state after
// each. Creating the agent for every input cost most of each run.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "agent/halvo_hid_dlg.h"
#include "device/usb_driver.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "platform/types.h"
#include "platform/window.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace fuzz {

// Profiles the session stores: "one" (slots0), "two" (slots1, linked to
// kGameProgram) and "three" (slots2, switch lock on).
inline constexpr std::uint32_t kSessionProfiles = 3;
inline constexpr char16_t kGameProgram[] = u"game.exe";
// Processes whose windows the input can bring to the foreground.
enum class Foreground : std::uint8_t { Game, Other, Agent, Count };

class AgentSession {
  public:
    AgentSession();
    ~AgentSession();
    AgentSession(const AgentSession&) = delete;
    AgentSession& operator=(const AgentSession&) = delete;

    // The known state every input starts from: the stored profiles as at
    // construction, mode M1, profile "one", no recording, the keyboard
    // attached, nothing playing and no key down; every record of what the
    // previous input did cleared.
    void Reset();

    // What the input does, step by step.
    void PressGKey(std::uint32_t key);
    void ReleaseGKey(std::uint32_t key);
    // Any event code straight to the window, as the reader delivers it.
    void DeviceEvent(std::uint32_t code);
    // An event through the stand-in keyboard, the driver and the reader.
    void ReaderEvent(std::uint32_t code);
    void SetPlugged(bool plugged);
    void TypedKey(std::uint8_t vk, bool release);
    void Send(std::uint32_t message, platform::WParam wParam, platform::LParam lParam, bool post);
    // Time passes on the simulated clock, which nothing else moves: the
    // worker plays what falls within it.
    void Wait(std::uint32_t ms);
    void BringToForeground(Foreground which);
    // The configuration program's save: a record changed, stored (a
    // profile's slot table, or the config when profileTable is empty), and
    // the agent told to reload.
    engine::KeySlot& Slot(std::uint32_t profile, std::uint32_t mode, std::uint32_t key);
    engine::ConfigBlock& Config();
    void StoreAndReload(std::optional<std::uint32_t> profileTable, bool reload, bool showOsd);
    void SetStoredCurrentProfile(std::uint32_t profile);
    // The agent ends while whatever the input started is still going, and
    // starts again; no key it pressed may be down in between.
    void Restart();

    // The player lets go of every G-key, pulls the keyboard, presses and
    // releases Ctrl+Break and stops the repetition from the configuration
    // program; what the worker may still play is played (virtual time).
    // Then no key the agent pressed is down, no repetition runs, and the
    // window is still there.
    void CheckQuiet();
    // Every request and registry write since Reset was whole.
    void CheckRecords() const;

    // Runs what with the agent ended and every thread it started gone, then
    // starts it again in the known state.
    void WithAgentStopped(void (*what)());

  private:
    void StartAgent();
    void StopAgent();
    // The records as at construction, stored afresh in an empty registry.
    void RestoreProfiles();
    void Pump();
    // Pumps until done() holds, for at most the settle limit.
    template <class Done>
    void PumpUntil(Done done);
    void WaitForPlugged(bool plugged);
    bool WorkerIdle() const;
    // Keeps which G-keys an event code leaves pressed.
    void NoteGKey(std::uint32_t code);
    // Whether the driver holds the device and its reader fetches events.
    bool ReaderRuns() const;
    // Lets the worker do what the time passed so far allows, and handles
    // what it posted.
    void Settle();
    // How much simulated time passes at once next.
    std::uint32_t TimeStepMs() const;
    // Whether the input changed the stored records or the agent wrote them.
    bool StoredRecordsChanged() const;

    std::shared_ptr<driver_standin::SimStandInDevice> standIn_;
    std::unique_ptr<device::CUSBDriver> driver_;
    std::unique_ptr<agent::CHalvoHidDlg> window_;
    platform::WindowHandle agentWindow_ = platform::WindowHandle::None;
    // Allocated once: stored afresh at every Reset.
    std::unique_ptr<engine::ConfigBlock> config_;
    std::unique_ptr<std::array<engine::KeySlotTable, kSessionProfiles>> tables_;
    std::unique_ptr<engine::ConfigBlock> initialConfig_;
    std::unique_ptr<std::array<engine::KeySlotTable, kSessionProfiles>> initialTables_;
    // Windows of the foreground programs, owned by stand-in processes.
    struct ProgramWindow;
    std::array<std::unique_ptr<ProgramWindow>, 2> programs_;
    std::bitset<engine::kKeysPerMode> gKeysDown_;
    bool edited_ = false;
    // The threads of this process before the agent started any.
    std::size_t threadsWithoutAgent_ = 0;
};

}  // namespace fuzz
