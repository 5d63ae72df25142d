// The agent end to end: D73HidStandIn.exe with the real hidGetKey.dll beside
// it, its keyboard driven through the stand-in's control window, its
// settings written into the registry beforehand, the keys it synthesises
// seen by a low-level hook of this process, and the requests it makes read
// from the stand-in's transcript file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "agent_process.h"
#include "companions/companion_names.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "key_capture.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/settings_values/settings_values.h"
#include "unique.h"

namespace agent_e2e {

using namespace std::chrono_literals;
using settings_values::Bytes;
using settings_values::DeleteValue;
using settings_values::ReadDword;
using settings_values::ReadValue;
using settings_values::WriteBinary;

inline constexpr auto kStartTimeout = 30s;
inline constexpr auto kOutcomeTimeout = 20s;
inline constexpr auto kExitTimeout = 20s;

inline constexpr char16_t kSlotValue[] = u"slots0";

// The configuration program's window class, as the Windows calls take it.
inline const std::wstring kConfigProgramWindowClass =
    platform::win32::toWide(companions::kConfigProgramClass);

// The keyboard's event codes.
inline constexpr std::uint32_t kG1 = 0xD0;
inline constexpr std::uint32_t kG2 = 0xD1;
inline constexpr std::uint32_t kG3 = 0xD2;
inline constexpr std::uint32_t kRecordStart = 0xF6;
inline constexpr std::uint32_t kRecordEnd = 0xF7;
inline constexpr std::uint32_t kBacklight3 = 0xFD;
inline constexpr std::uint32_t kReleaseOf = driver_standin::kReleaseBit;

// Keys with no effect on the desktop.
inline constexpr std::uint8_t kG1Keys[] = {VK_F13, VK_F14};  // G1's macro
inline constexpr std::uint8_t kHeldKey = VK_F15;             // G2 holds it
inline constexpr std::uint8_t kTypedKeys[] = {VK_F16, VK_F17};
inline constexpr std::uint8_t kG3Key = VK_F18;  // G3's macro until a recording replaces it
inline constexpr std::uint8_t kOtherKey = VK_F19;
inline constexpr std::uint8_t kEndMark = VK_F24;
inline constexpr std::uint8_t kKeysUsed[] = {VK_F13, VK_F14, VK_F15, VK_F16,
                                             VK_F17, VK_F18, VK_F19, VK_F24};

struct Step {
    std::uint8_t vk = 0;
    std::uint16_t value = 0;
    bool operator==(const Step&) const = default;
};
void PrintTo(const Step& step, std::ostream* out);

// Press and release steps of each key, as a recording without delays holds them.
std::vector<Step> KeySteps(std::span<const std::uint8_t> vks);
// The steps up to the first end step.
std::vector<Step> StepsOf(std::span<const engine::MacroStep> macro);
void SetSteps(engine::KeySlot& slot, const std::vector<Step>& steps);
// Each key pressed and released, by the agent or by someone else.
SeenKeys Typed(std::span<const std::uint8_t> vks, bool fromAgent);
bool Contains(const SeenKeys& keys, const SeenKey& key);
// Presses and releases each key from this process.
void TypeKeys(std::span<const std::uint8_t> vks);

// What the configuration program would have stored: G1 plays a macro once,
// G2 holds a key, G3 plays a macro and records without delays; in mode 2,
// G1 types another key.
std::unique_ptr<engine::KeySlotTable> InitialSlots();
std::unique_ptr<engine::ConfigBlock> OneProfileConfig();

template <class Record>
std::span<const std::byte> BytesOf(const Record& record) {
    return std::as_bytes(std::span(&record, 1));
}

// Polls until done() holds or the timeout passes.
template <class Done>
bool PollUntil(Done&& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ::Sleep(10);
    }
    return true;
}

// How the agent under test is started.
struct StartOptions {
    bool plugged = true;         // the keyboard attached once the agent is up
    bool driverOpenable = true;  // false: opening the device fails
    bool agentDisabled = false;
};

class AgentEndToEnd : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // How SetUp starts the agent.
    virtual StartOptions startOptions() const { return {}; }
    // The agent's executable, relative to the test's directory.
    virtual std::wstring agentExecutable() const { return L"D73HidStandIn.exe"; }

    bool command(driver_standin::ControlCommand which, std::span<const std::byte> data = {}) const;
    bool commandByte(driver_standin::ControlCommand which, std::uint8_t value) const;
    // Queues a keyboard event for the agent.
    bool queueEvent(std::uint32_t code) const;
    // A G-key pressed and released.
    bool pressAndRelease(std::uint32_t gKey) const;
    // True once the agent has handled every event queued so far.
    bool eventsHandled() const;
    // The keys seen since the capture was last cleared, up to an end mark
    // typed now: the hook reports in order, so nothing sent before it is
    // still to come.
    SeenKeys keysBeforeEndMark();
    // Sends a message to the agent window and waits for its answer.
    std::optional<LRESULT> sendToAgent(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Posts WM_CLOSE; whether the agent then ended with exit code 0.
    bool closeAgent();
    // Every line of the stand-in's transcript so far.
    std::vector<std::string> transcript() const;
    // Waits until the transcript holds a line equal to line after position
    // from; its position.
    std::optional<std::size_t> waitForTranscriptLine(const std::string& line,
                                                     std::size_t from = 0) const;

    settings_values::SettingsBackup backup_;  // first in, last out: restored after the agent ends
    KeyCapture capture_;
    const std::unique_ptr<engine::KeySlotTable> slots_ = InitialSlots();
    std::optional<agent_process::AgentProcess> agent_;
    HWND window_ = nullptr;
    HWND control_ = nullptr;
    std::filesystem::path transcriptPath_;
};

}  // namespace agent_e2e
