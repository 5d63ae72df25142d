// The agent end to end: D73HidStandIn.exe with the real hidGetKey.dll beside
// it, its keyboard driven through the stand-in's control window, its
// settings written into the registry beforehand, and the keys it
// synthesises seen by a low-level hook of this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "agent_process.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "key_capture.h"
#include "nlohmann/json.hpp"
#include "settings_values.h"
#include "tool_run.h"
#include "tools/driver_standin/control_protocol.h"
#include "unique.h"

namespace {

using namespace std::chrono_literals;
using agent_e2e::SeenKey;
using agent_e2e::SeenKeys;
using agent_process::AgentProcess;
using driver_standin::ControlCommand;

constexpr auto kStartTimeout = 30s;
constexpr auto kOutcomeTimeout = 20s;
constexpr auto kExitTimeout = 20s;

constexpr wchar_t kStandInAgent[] = L"D73HidStandIn.exe";
constexpr wchar_t kConfigProgramClass[] = L"QuorvelMainframeClassName";
constexpr char16_t kSlotValue[] = u"slots0";

// The keyboard's event codes.
constexpr std::uint32_t kG1 = 0xD0;
constexpr std::uint32_t kG2 = 0xD1;
constexpr std::uint32_t kG3 = 0xD2;
constexpr std::uint32_t kRecordStart = 0xF6;
constexpr std::uint32_t kRecordEnd = 0xF7;
constexpr std::uint32_t kBacklight3 = 0xFD;
constexpr std::uint32_t kReleaseOf = driver_standin::kReleaseBit;

// Keys with no effect on the desktop.
constexpr std::uint8_t kG1Keys[] = {VK_F13, VK_F14};  // G1's macro
constexpr std::uint8_t kHeldKey = VK_F15;             // G2 holds it
constexpr std::uint8_t kTypedKeys[] = {VK_F16, VK_F17};
constexpr std::uint8_t kG3Key = VK_F18;  // G3's macro until a recording replaces it
constexpr std::uint8_t kEndMark = VK_F24;
constexpr std::uint8_t kKeysUsed[] = {VK_F13, VK_F14, VK_F15, VK_F16, VK_F17, VK_F18, VK_F24};

struct Step {
    std::uint8_t vk = 0;
    std::uint16_t value = 0;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* out) {
    *out << "{vk 0x" << std::hex << unsigned{step.vk} << std::dec << ", " << step.value << "}";
}

// Press and release steps of each key, as a recording without delays holds them.
std::vector<Step> KeySteps(std::span<const std::uint8_t> vks) {
    std::vector<Step> steps;
    for (const std::uint8_t vk : vks) {
        steps.push_back({vk, engine::kKeyDown});
        steps.push_back({vk, engine::kKeyUp});
    }
    return steps;
}

// The steps up to the first end step.
std::vector<Step> StepsOf(std::span<const engine::MacroStep> macro) {
    std::vector<Step> steps;
    for (const engine::MacroStep& step : macro) {
        if (step.vk == engine::kStepEnd) {
            break;
        }
        steps.push_back({step.vk, step.value});
    }
    return steps;
}

void SetSteps(engine::KeySlot& slot, const std::vector<Step>& steps) {
    std::fill(std::begin(slot.macro), std::end(slot.macro), engine::MacroStep{});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        slot.macro[i] = {steps[i].vk, 0, steps[i].value};
    }
}

SeenKeys Typed(std::span<const std::uint8_t> vks, bool fromAgent) {
    SeenKeys keys;
    for (const std::uint8_t vk : vks) {
        keys.push_back({vk, false, fromAgent});
        keys.push_back({vk, true, fromAgent});
    }
    return keys;
}

bool Contains(const SeenKeys& keys, const SeenKey& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// What the configuration program would have stored: G1 plays a macro once,
// G2 holds a key, G3 plays a macro and records without delays.
std::unique_ptr<engine::KeySlotTable> InitialSlots() {
    auto table = std::make_unique<engine::KeySlotTable>();
    std::memset(table.get(), 0, sizeof(engine::KeySlotTable));
    for (auto& mode : table->slots) {
        for (std::uint8_t key = 0; key < engine::kKeysPerMode; ++key) {
            mode[key].keyIndex = key;
            mode[key].delayMode = engine::DelayNone;
        }
    }
    engine::KeySlot& g1 = table->slots[0][0];
    g1.action = engine::ActionMacro;
    g1.playMode = engine::PlayOnce;
    SetSteps(g1, {{kG1Keys[0], engine::kKeyDown},
                  {engine::kStepDelay, 30},
                  {kG1Keys[0], engine::kKeyUp},
                  {kG1Keys[1], engine::kKeyDown},
                  {kG1Keys[1], engine::kKeyUp}});
    engine::KeySlot& g2 = table->slots[0][1];
    g2.action = engine::ActionHoldKey;
    SetSteps(g2, {{kHeldKey, engine::kKeyDown}});
    engine::KeySlot& g3 = table->slots[0][2];
    g3.action = engine::ActionMacro;
    g3.playMode = engine::PlayOnce;
    SetSteps(g3, KeySteps(std::array{kG3Key}));
    return table;
}

std::unique_ptr<engine::ConfigBlock> OneProfileConfig() {
    auto config = std::make_unique<engine::ConfigBlock>();
    std::memset(config.get(), 0, sizeof(engine::ConfigBlock));
    config->profileCount = 1;
    constexpr char16_t name[] = u"e2e";
    std::memcpy(config->profiles[0].name, name, sizeof name);
    std::memcpy(config->profiles[0].slotValueName, kSlotValue, sizeof kSlotValue);
    return config;
}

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

void TypeKeys(std::span<const std::uint8_t> vks) {
    for (const std::uint8_t vk : vks) {
        ::keybd_event(vk, 0, 0, 0);
        ::keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
}

// The steps of the recording in progress, as the agent mirrors them.
std::vector<Step> RecordedSoFar() {
    const std::optional<agent_e2e::Bytes> stored = agent_e2e::ReadValue(u"tmpmacroevent");
    if (!stored) {
        return {};
    }
    std::vector<engine::MacroStep> macro(stored->size() / sizeof(engine::MacroStep));
    std::memcpy(macro.data(), stored->data(), macro.size() * sizeof(engine::MacroStep));
    return StepsOf(macro);
}

// The stand-in's control window inside the given process: other test
// programs may run a stand-in of their own meanwhile.
HWND ControlWindowOf(DWORD process) {
    const std::wstring title = platform::win32::toWide(driver_standin::kControlWindowTitle);
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, nullptr, title.c_str())) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == process) {
            return window;
        }
    }
    return nullptr;
}

class AgentEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        // A stray agent would answer in place of the one under test, and
        // while the configuration program runs the agent records nothing.
        ASSERT_EQ(::FindWindowW(nullptr, agent_process::kWindowTitle), nullptr)
            << "an agent is already running in this session";
        ASSERT_EQ(::FindWindowW(kConfigProgramClass, nullptr), nullptr)
            << "the configuration program is running";
        ASSERT_TRUE(capture_.hooked()) << "no low-level keyboard hook in the test";

        backup_.clear();
        ASSERT_TRUE(agent_e2e::WriteBinary(u"config", BytesOf(*OneProfileConfig())));
        ASSERT_TRUE(agent_e2e::WriteDword(u"currentprofile", 0));
        ASSERT_TRUE(agent_e2e::WriteDword(u"currentmode", 0));
        ASSERT_TRUE(agent_e2e::WriteBinary(kSlotValue, BytesOf(*slots_)));
        // No tray program to start beside the test executables.
        ASSERT_TRUE(agent_e2e::WriteParentDword(u"DisableTray", 1));

        agent_ = AgentProcess::start(kStandInAgent);
        ASSERT_TRUE(agent_) << "cannot start D73HidStandIn.exe beside the test";
        window_ = agent_->waitForWindow(kStartTimeout);
        ASSERT_NE(window_, nullptr) << "no agent window";
        ASSERT_TRUE(PollUntil(
            [&] {
                control_ = ControlWindowOf(agent_->id());
                return control_ != nullptr;
            },
            kStartTimeout))
            << "no control window of the stand-in";
        ASSERT_TRUE(command(ControlCommand::Plug));
        ASSERT_TRUE(eventsHandled()) << "the agent did not come up";
    }

    void TearDown() override {
        if (control_ != nullptr) {
            // Whatever a failed case left pressed on the keyboard.
            for (const std::uint32_t key : {kG1, kG2, kG3}) {
                queueEvent(key | kReleaseOf);
            }
            static_cast<void>(eventsHandled());
        }
        if (agent_) {
            ::PostMessageW(window_, WM_CLOSE, 0, 0);
            EXPECT_EQ(agent_->waitForExit(kExitTimeout), std::optional<DWORD>(0))
                << "the agent did not end by itself";
            agent_.reset();
        }
        for (const std::uint8_t vk : kKeysUsed) {
            EXPECT_EQ(::GetAsyncKeyState(vk) & 0x8000, 0)
                << "key 0x" << std::hex << unsigned{vk} << " left down";
            ::keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        }
    }

    bool command(ControlCommand which, std::span<const std::byte> data = {}) const {
        COPYDATASTRUCT copy{};
        copy.dwData = static_cast<ULONG_PTR>(which);
        copy.cbData = static_cast<DWORD>(data.size());
        // The system hands the receiver a copy; nothing writes through this.
        copy.lpData = const_cast<std::byte*>(data.data());
        DWORD_PTR answer = 0;
        return ::SendMessageTimeoutW(control_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                     SMTO_ABORTIFHUNG, 5000, &answer) != 0 &&
               answer == 1;
    }

    // Queues a keyboard event for the agent.
    bool queueEvent(std::uint32_t code) const {
        return command(ControlCommand::QueueEvent, BytesOf(code));
    }

    // True once the agent has handled every event queued so far. It handles
    // them one at a time in order (macros played once included), so its
    // write of the backlight level of a backlight key queued last shows it
    // has come this far.
    bool eventsHandled() const {
        return agent_e2e::DeleteValue(u"Light") && queueEvent(kBacklight3) &&
               PollUntil([] { return agent_e2e::ReadDword(u"Light") == 3u; }, kOutcomeTimeout);
    }

    // The keys seen since the capture was last cleared, up to an end mark
    // typed now: the hook reports in order, so nothing sent before it is
    // still to come.
    SeenKeys keysBeforeEndMark() {
        TypeKeys(std::array{kEndMark});
        const bool marked = capture_.waitUntil(
            [](const SeenKeys& keys) {
                return Contains(keys, {kEndMark, true, false});
            },
            kOutcomeTimeout);
        EXPECT_TRUE(marked) << "the end mark was not seen";
        SeenKeys keys = capture_.seen();
        keys.erase(std::find_if(keys.begin(), keys.end(),
                                [](const SeenKey& key) { return key.vk == kEndMark; }),
                   keys.end());
        capture_.clear();
        return keys;
    }

    // Waits until the recording in progress holds the release of vk.
    static bool recorded(std::uint8_t vk) {
        return PollUntil(
            [&] {
                const std::vector<Step> steps = RecordedSoFar();
                return std::find(steps.begin(), steps.end(), Step{vk, engine::kKeyUp}) !=
                       steps.end();
            },
            kOutcomeTimeout);
    }

    // MR, then a press of G3 to choose it as the target.
    void startRecordingIntoG3() {
        ASSERT_TRUE(agent_e2e::DeleteValue(u"tmpmacroevent"));
        ASSERT_TRUE(queueEvent(kRecordStart));
        ASSERT_TRUE(queueEvent(kG3));
        ASSERT_TRUE(queueEvent(kG3 | kReleaseOf));
        ASSERT_TRUE(eventsHandled());
    }

    // MR again; the profile's slot table as stored then.
    std::unique_ptr<engine::KeySlotTable> endRecording() {
        EXPECT_TRUE(queueEvent(kRecordEnd));
        EXPECT_TRUE(eventsHandled());
        auto table = std::make_unique<engine::KeySlotTable>();
        const std::optional<agent_e2e::Bytes> stored = agent_e2e::ReadValue(kSlotValue);
        EXPECT_TRUE(stored && stored->size() == sizeof(engine::KeySlotTable))
            << "no slot table stored";
        if (stored && stored->size() == sizeof(engine::KeySlotTable)) {
            std::memcpy(table.get(), stored->data(), stored->size());
        }
        return table;
    }

    // G3's slot after recording kTypedKeys into it: a macro of those keys,
    // everything else of the table as it was.
    void expectTypedKeysRecordedIntoG3(const engine::KeySlotTable& stored) const {
        const auto expected = std::make_unique<engine::KeySlotTable>(*slots_);
        engine::KeySlot& g3 = expected->slots[0][2];
        g3.action = engine::ActionMacro;
        SetSteps(g3, KeySteps(kTypedKeys));
        EXPECT_EQ(stored.slots[0][2].action, engine::ActionMacro);
        EXPECT_EQ(StepsOf(stored.slots[0][2].macro), KeySteps(kTypedKeys));
        EXPECT_EQ(std::memcmp(&stored, expected.get(), sizeof stored), 0)
            << "other bytes of the stored table differ";
    }

    agent_e2e::SettingsBackup backup_;  // first in, last out: restored after the agent ends
    agent_e2e::KeyCapture capture_;
    const std::unique_ptr<engine::KeySlotTable> slots_ = InitialSlots();
    std::optional<AgentProcess> agent_;
    HWND window_ = nullptr;
    HWND control_ = nullptr;
};

TEST_F(AgentEndToEnd, GKeyPressPlaysItsMacroWithTheAgentsTag) {
    capture_.clear();
    ASSERT_TRUE(queueEvent(kG1));
    ASSERT_TRUE(queueEvent(kG1 | kReleaseOf));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kG1Keys, true));
}

TEST_F(AgentEndToEnd, HoldKeyRepeatsWhileHeldAndIsReleasedWithItsGKey) {
    capture_.clear();
    ASSERT_TRUE(queueEvent(kG2));
    const auto downs = [](const SeenKeys& keys) {
        return std::count(keys.begin(), keys.end(), SeenKey{kHeldKey, false, true});
    };
    // The first press and at least two repeats.
    ASSERT_TRUE(
        capture_.waitUntil([&](const SeenKeys& keys) { return downs(keys) >= 3; }, kOutcomeTimeout))
        << testing::PrintToString(capture_.seen());
    ASSERT_TRUE(queueEvent(kG2 | kReleaseOf));
    ASSERT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kHeldKey, true, true});
        },
        kOutcomeTimeout))
        << "the held key was not released";

    // Presses only, then the one release, and nothing after it.
    const SeenKeys keys = keysBeforeEndMark();
    SeenKeys expected(static_cast<std::size_t>(downs(keys)), SeenKey{kHeldKey, false, true});
    expected.push_back({kHeldKey, true, true});
    EXPECT_EQ(keys, expected);
}

TEST_F(AgentEndToEnd, RecordingStoresTypedKeysOnTheChosenGKeyWhichThenPlaysThem) {
    ASSERT_NO_FATAL_FAILURE(startRecordingIntoG3());
    TypeKeys(kTypedKeys);
    ASSERT_TRUE(recorded(kTypedKeys[1])) << testing::PrintToString(RecordedSoFar());
    expectTypedKeysRecordedIntoG3(*endRecording());

    capture_.clear();
    ASSERT_TRUE(queueEvent(kG3));
    ASSERT_TRUE(queueEvent(kG3 | kReleaseOf));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kTypedKeys, true));
}

TEST_F(AgentEndToEnd, MacroPlayedDuringARecordingIsNotRecorded) {
    ASSERT_NO_FATAL_FAILURE(startRecordingIntoG3());
    capture_.clear();
    TypeKeys(std::span(kTypedKeys).first(1));
    ASSERT_TRUE(recorded(kTypedKeys[0])) << testing::PrintToString(RecordedSoFar());
    ASSERT_TRUE(queueEvent(kG1));
    ASSERT_TRUE(queueEvent(kG1 | kReleaseOf));
    ASSERT_TRUE(eventsHandled());
    TypeKeys(std::span(kTypedKeys).last(1));
    ASSERT_TRUE(recorded(kTypedKeys[1])) << testing::PrintToString(RecordedSoFar());
    ASSERT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kTypedKeys[1], true, false});
        },
        kOutcomeTimeout));

    // G1's macro did play, between the typed keys.
    SeenKeys expected = Typed(std::span(kTypedKeys).first(1), false);
    const SeenKeys played = Typed(kG1Keys, true);
    expected.insert(expected.end(), played.begin(), played.end());
    const SeenKeys typedLast = Typed(std::span(kTypedKeys).last(1), false);
    expected.insert(expected.end(), typedLast.begin(), typedLast.end());
    EXPECT_EQ(capture_.seen(), expected);

    expectTypedKeysRecordedIntoG3(*endRecording());
}

// d73ctl.exe against the running agent, as a user's script runs it.
constexpr auto kToolTimeout = 60s;

std::optional<agent_e2e::ToolRun> D73ctl(std::wstring_view arguments) {
    return agent_e2e::RunTool(L"d73ctl.exe", arguments, kToolTimeout);
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(AgentEndToEnd, D73ctlImportChangesAGKeysMacroWhichTheNextPressPlays) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "d73ctl_e2e.json";
    const auto exported = D73ctl(L"export \"" + file.wstring() + L"\"");
    ASSERT_TRUE(exported) << "d73ctl.exe did not run";
    ASSERT_EQ(exported->exitCode, 0u) << exported->out;
    auto j = nlohmann::ordered_json::parse(ReadText(file));
    ASSERT_EQ(j["profiles"][0]["name"], "e2e");
    // VK_F16: a key by the name a US keyboard gives it.
    j["profiles"][0]["keys"]["M1"]["G1"]["macro"] = nlohmann::ordered_json::parse(
        R"([{"key": "F16", "down": true}, {"delay_ms": 20}, {"key": "F16", "down": false}])");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << j.dump(2);

    const auto imported = D73ctl(L"import \"" + file.wstring() + L"\"");
    std::filesystem::remove(file);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->exitCode, 0u) << imported->out;
    EXPECT_NE(imported->out.find("reloaded by the agent"), std::string::npos) << imported->out;

    capture_.clear();
    ASSERT_TRUE(queueEvent(kG1));
    ASSERT_TRUE(queueEvent(kG1 | kReleaseOf));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(std::array{kTypedKeys[0]}, true));
}

TEST_F(AgentEndToEnd, D73ctlSelectsAModeAndWritesAProfileWithItsProgress) {
    const auto mode = D73ctl(L"mode 2");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->exitCode, 0u) << mode->out;
    EXPECT_EQ(agent_e2e::ReadDword(u"currentmode"), 1u);

    const auto status = D73ctl(L"status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0u) << status->out;
    EXPECT_NE(status->out.find("agent: running\ndevice: present\nprofile: 1 (e2e)\n"
                               "mode: M2\nrecording: no"),
              std::string::npos)
        << status->out;

    const auto written = D73ctl(L"write-profile 1");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->exitCode, 0u) << written->out;
    for (const char* seen : {"  0%", " 10%", " 50%", " 90%", "100%", "profile 1 written"}) {
        EXPECT_NE(written->out.find(seen), std::string::npos) << seen << " in " << written->out;
    }
    EXPECT_EQ(D73ctl(L"write-profile 2")->exitCode, 2u) << "only one profile";
}

}  // namespace
