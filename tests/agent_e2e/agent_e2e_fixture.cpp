#include "agent_e2e_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace agent_e2e {

namespace {

using driver_standin::ControlCommand;

// The stand-in's control window inside the given process: other test
// programs may run a stand-in of their own meanwhile.
HWND ControlWindowOf(DWORD process) {
    const std::wstring title = platform::win32::toWide(driver_standin::kControlWindowTitle);
    HWND window = nullptr;
    // Passing the last window found continues the search behind it, so several windows with the
    // same title are gone through until the owner matches. A null result ends one pass; SetUp()
    // polls until a pass succeeds.
    while ((window = ::FindWindowExW(nullptr, window, nullptr, title.c_str())) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == process) {
            return window;
        }
    }
    return nullptr;
}

// A transcript file of this test process's own, started afresh.
std::filesystem::path FreshTranscriptPath() {
    wchar_t directory[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, directory);
    std::filesystem::path path(std::wstring(directory, length));
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the name, so the previous test's file has to go first.
    path /= L"d73-standin-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return path;
}

}  // namespace

// Found by GoogleTest through its name when a comparison of steps fails. The stream keeps its
// number base, so decimal is restored before the value.
void PrintTo(const Step& step, std::ostream* out) {
    *out << "{vk 0x" << std::hex << unsigned{step.vk} << std::dec << ", " << step.value << "}";
}

// Two steps per key, the release directly after the press: A and B give A down, A up, B down, B
// up.
std::vector<Step> KeySteps(std::span<const std::uint8_t> vks) {
    std::vector<Step> steps;
    for (const std::uint8_t vk : vks) {
        steps.push_back({vk, engine::kKeyDown});
        steps.push_back({vk, engine::kKeyUp});
    }
    return steps;
}

// Takes the steps up to the first end mark, or the whole span if there is none, so that a macro
// compares equal whatever lies behind its mark.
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

// Clears the whole macro first, so that no step of a longer earlier one remains behind the new
// ones. The steps must fit into slot.macro, as the loop does not check its length.
void SetSteps(engine::KeySlot& slot, const std::vector<Step>& steps) {
    std::fill(std::begin(slot.macro), std::end(slot.macro), engine::MacroStep{});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        slot.macro[i] = {steps[i].vk, 0, steps[i].value};
    }
}

// Builds the expected capture for keys typed one after another. The second field is false for the
// press and true for the release; the third tells whether the agent sent it.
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

void TypeKeys(std::span<const std::uint8_t> vks) {
    for (const std::uint8_t vk : vks) {
        ::keybd_event(vk, 0, 0, 0);
        ::keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
}

// Gives the first three keys of the first mode something to do, and the first key of the second
// mode a different macro, so that the keys typed show which mode was in force. G1 alone contains a
// delay step, between press and release of its first key.
std::unique_ptr<engine::KeySlotTable> InitialSlots() {
    auto table = settings_values::EmptySlotTable();
    for (auto& mode : table->slots) {
        for (engine::KeySlot& slot : mode) {
            slot.delayMode = engine::DelayNone;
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
    engine::KeySlot& g1InMode2 = table->slots[1][0];
    g1InMode2.action = engine::ActionMacro;
    g1InMode2.playMode = engine::PlayOnce;
    SetSteps(g1InMode2, KeySteps(std::array{kOtherKey}));
    return table;
}

// Uses the same name and slot value as the profile SetUp() stores, so writing this block back with
// one field altered leaves the rest of the configuration matching.
std::unique_ptr<engine::ConfigBlock> OneProfileConfig() {
    return settings_values::OneProfileConfig(u"e2e", kSlotValue);
}

// A failed assertion leaves this method at once, but GoogleTest still calls TearDown(), which
// therefore tests control_ and agent_ before using them.
void AgentEndToEnd::SetUp() {
    // A stray agent would answer in place of the one under test, and while
    // the configuration program runs the agent records nothing.
    ASSERT_EQ(::FindWindowW(nullptr, agent_process::kWindowTitle.c_str()), nullptr)
        << "an agent is already running in this session";
    ASSERT_EQ(::FindWindowW(kConfigProgramWindowClass.c_str(), nullptr), nullptr)
        << "the configuration program is running";
    ASSERT_TRUE(capture_.hooked()) << "no low-level keyboard hook in the test";

    const StartOptions options = startOptions();
    backup_.clear();
    ASSERT_TRUE(settings_values::StoreOneProfile(u"e2e", kSlotValue, *slots_));
    if (options.agentDisabled) {
        // Has to follow StoreOneProfile(), whose configuration it replaces.
        auto config = OneProfileConfig();
        config->agentDisabled = 1;
        ASSERT_TRUE(WriteBinary(u"config", BytesOf(*config)));
    }
    // No tray program to start beside the test executables.
    ASSERT_TRUE(settings_values::WriteParentDword(companions::kDisableTrayValue, 1));

    // The agent inherits both.
    transcriptPath_ = FreshTranscriptPath();
    ASSERT_TRUE(::SetEnvironmentVariableW(L"D73_STANDIN_TRANSCRIPT", transcriptPath_.c_str()));
    // Written as 0 too, not left out: a value set for an earlier test stays in this process's
    // environment and would be inherited.
    ASSERT_TRUE(
        ::SetEnvironmentVariableW(L"D73_STANDIN_UNOPENABLE", options.driverOpenable ? L"0" : L"1"));

    agent_ = agent_process::AgentProcess::start(agentExecutable());
    ASSERT_TRUE(agent_) << "cannot start D73HidStandIn.exe beside the test: error "
                        << ::GetLastError();
    window_ = agent_->waitForWindow(kStartTimeout);
    ASSERT_NE(window_, nullptr) << "no agent window";
    ASSERT_TRUE(PollUntil(
        [&] {
            control_ = ControlWindowOf(agent_->id());
            return control_ != nullptr;
        },
        kStartTimeout))
        << "no control window of the stand-in";
    if (options.plugged) {
        ASSERT_TRUE(command(ControlCommand::Plug));
        // The check depends on a queued event reaching the agent through the driver, so it is left
        // out when the driver cannot be opened.
        if (options.driverOpenable) {
            ASSERT_TRUE(eventsHandled()) << "the agent did not come up";
        }
    }
}

void AgentEndToEnd::TearDown() {
    if (control_ != nullptr && agent_ && agent_->running()) {
        // Whatever a failed case left pressed on the keyboard.
        for (const std::uint32_t key : {kG1, kG2, kG3}) {
            queueEvent(key | kReleaseOf);
        }
        // Ends the holding of empty fetches, which a test may have left on, before the agent is
        // asked to close.
        command(ControlCommand::HoldEmptyFetch, BytesOf(std::uint8_t{0}));
    }
    if (agent_) {
        if (agent_->running()) {
            EXPECT_TRUE(closeAgent()) << "the agent did not end by itself";
        }
        agent_.reset();
    }
    // Checked only after the agent has ended, when it can no longer release anything. Bit 0x8000
    // means down at this moment. The release is sent in either case, so that a stuck key fails
    // this test and not the next.
    for (const std::uint8_t vk : kKeysUsed) {
        EXPECT_EQ(::GetAsyncKeyState(vk) & 0x8000, 0)
            << "key 0x" << std::hex << unsigned{vk} << " left down";
        ::keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(transcriptPath_, ignored);
}

bool AgentEndToEnd::command(ControlCommand which, std::span<const std::byte> data) const {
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

bool AgentEndToEnd::commandByte(ControlCommand which, std::uint8_t value) const {
    return command(which, BytesOf(value));
}

bool AgentEndToEnd::queueEvent(std::uint32_t code) const {
    return command(ControlCommand::QueueEvent, BytesOf(code));
}

// Returns once both events are queued, not once the agent has handled them; eventsHandled() waits
// for that. If the press cannot be queued, no release is sent.
bool AgentEndToEnd::pressAndRelease(std::uint32_t gKey) const {
    return queueEvent(gKey) && queueEvent(gKey | kReleaseOf);
}

// The agent handles events one at a time in order (macros played once
// included), so its write of the backlight level of a backlight key queued
// last shows it has come this far.
bool AgentEndToEnd::eventsHandled() const {
    // The value is deleted first, since a 3 left by an earlier call would end the wait at once.
    // Afterwards "Light" holds 3, which a test of the backlight must allow for.
    return DeleteValue(u"Light") && queueEvent(kBacklight3) &&
           PollUntil([] { return ReadDword(u"Light") == 3u; }, kOutcomeTimeout);
}

// Types a mark key and returns what was captured before it: A down, A up, mark down, mark up gives
// the first two. This also proves that nothing was typed without waiting a fixed time. The mark
// key must not be among the keys under test.
SeenKeys AgentEndToEnd::keysBeforeEndMark() {
    TypeKeys(std::array{kEndMark});
    const bool marked = capture_.waitUntil(
        [](const SeenKeys& keys) {
            // Waits for the mark's release, not its press, so that the release cannot turn up in
            // the next capture.
            return Contains(keys, {kEndMark, true, false});
        },
        kOutcomeTimeout);
    EXPECT_TRUE(marked) << "the end mark was not seen";
    SeenKeys keys = capture_.seen();
    // Cuts from the mark's press onwards. If the mark never came, nothing is cut and the failed
    // expectation above reports it.
    keys.erase(std::find_if(keys.begin(), keys.end(),
                            [](const SeenKey& key) { return key.vk == kEndMark; }),
               keys.end());
    capture_.clear();
    return keys;
}

// Empty when the agent did not answer within 10 seconds, which keeps that case apart from an
// answer of 0.
std::optional<LRESULT> AgentEndToEnd::sendToAgent(UINT message, WPARAM wParam,
                                                  LPARAM lParam) const {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window_, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &answer) ==
        0) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(answer);
}

// Posted, not sent, so the wait below alone limits the time. An exit code other than 0 counts as a
// failure too.
bool AgentEndToEnd::closeAgent() {
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
    return agent_->waitForExit(kExitTimeout) == std::optional<DWORD>(0);
}

// Reads the whole file anew each time, so a line keeps its index between calls while the file only
// grows. A file that does not exist yet gives no lines.
std::vector<std::string> AgentEndToEnd::transcript() const {
    std::vector<std::string> lines;
    std::ifstream file(transcriptPath_);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Returns the index of the first equal line at or after `from`, or nothing at the timeout. To find
// the next occurrence, pass the returned index plus one: with equal lines at 2 and 5, a `from` of
// 3 gives 5.
std::optional<std::size_t> AgentEndToEnd::waitForTranscriptLine(const std::string& line,
                                                                std::size_t from) const {
    std::optional<std::size_t> at;
    PollUntil(
        [&] {
            const std::vector<std::string> lines = transcript();
            for (std::size_t i = from; i < lines.size(); ++i) {
                if (lines[i] == line) {
                    at = i;
                    return true;
                }
            }
            return false;
        },
        kOutcomeTimeout);
    return at;
}

}  // namespace agent_e2e
