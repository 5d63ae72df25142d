// The agent's life end to end: starting without a driver, the keyboard
// leaving and coming back, the configuration program's messages, and ending
// while the driver holds an event fetch that only a cancel can end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_messages.h"
#include "agent_e2e_fixture.h"
#include "companions/companion_names.h"

namespace agent_e2e {
namespace {

using driver_standin::ControlCommand;

// Lines of the stand-in's transcript.
const std::string kKeyModeAgent = "  key mode 48";
const std::string kKeyModeStandAlone = "  key mode 1";
const std::string kEffectOff = "  light effect 0";
const std::string kFetchCancelled = "  cancelled";

// Matches whole lines only and returns the index of the first match at or after `from`. Tests pass
// one result as the next `from` to prove an order; a `from` past the end simply finds nothing.
std::optional<std::size_t> FindLine(const std::vector<std::string>& lines, const std::string& line,
                                    std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == line) {
            return i;
        }
    }
    return std::nullopt;
}

TEST_F(AgentEndToEnd, KeyboardUnpluggedAndBackIsTakenOverAgain) {
    EXPECT_EQ(ReadDword(u"DevicePlug"), 1u);
    ASSERT_TRUE(command(ControlCommand::Unplug));
    ASSERT_TRUE(PollUntil([] { return ReadDword(u"DevicePlug") == 0u; }, kOutcomeTimeout))
        << "the removal was not taken";

    // The first attach already wrote a key mode line. Searching from this size on lets only a line
    // written after the new plug count.
    const std::size_t beforePlug = transcript().size();
    ASSERT_TRUE(command(ControlCommand::Plug));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(ReadDword(u"DevicePlug"), 1u);
    EXPECT_TRUE(waitForTranscriptLine(kKeyModeAgent, beforePlug)) << "the keys were not taken";

    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kG1Keys, true));
}

TEST_F(AgentEndToEnd, ModeSelectedByMessagePlaysThatModesAssignments) {
    ASSERT_EQ(sendToAgent(agent::WM_SELECT_MODE, 2), 0);
    // The message counts modes from 1 and the stored value from 0: mode 2 is stored as 1, and mode
    // 1 below as 0.
    EXPECT_EQ(ReadDword(u"currentmode"), 1u);
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(std::array{kOtherKey}, true));

    ASSERT_EQ(sendToAgent(agent::WM_SELECT_MODE, 1), 0);
    EXPECT_EQ(ReadDword(u"currentmode"), 0u);
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kG1Keys, true));
}

TEST_F(AgentEndToEnd, ReloadTakesTheStoredAssignmentsAndTheOnOffState) {
    const auto edited = std::make_unique<engine::KeySlotTable>(*slots_);
    SetSteps(edited->slots[0][0], KeySteps(std::array{kOtherKey}));
    // The assignments must be stored before the reload message, which makes the agent read them
    // again.
    ASSERT_TRUE(WriteBinary(kSlotValue, BytesOf(*edited)));
    ASSERT_EQ(sendToAgent(agent::WM_RELOAD_PROFILES), 0);
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(std::array{kOtherKey}, true));

    // Stores the on/off state and reloads: the keyboard's key mode follows,
    // and G1 types what is expected.
    auto config = OneProfileConfig();
    // Returns nothing because the ASSERT macros inside need a void function. A failed one leaves
    // only the lambda, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    const auto switchAndPressG1 = [&](std::uint32_t disabled, const std::string& keyMode,
                                      const SeenKeys& expected) {
        config->agentDisabled = disabled;
        ASSERT_TRUE(WriteBinary(u"config", BytesOf(*config)));
        // Taken before the reload, so a key mode line from an earlier switch cannot satisfy the
        // wait.
        const std::size_t before = transcript().size();
        ASSERT_EQ(sendToAgent(agent::WM_RELOAD_PROFILES), 0);
        EXPECT_TRUE(waitForTranscriptLine(keyMode, before));
        ASSERT_TRUE(pressAndRelease(kG1));
        ASSERT_TRUE(eventsHandled());
        EXPECT_EQ(keysBeforeEndMark(), expected);
    };

    // Switched off: the keys go back to the keyboard and G1 types nothing.
    ASSERT_NO_FATAL_FAILURE(switchAndPressG1(1, kKeyModeStandAlone, SeenKeys{}));
    // And on again.
    ASSERT_NO_FATAL_FAILURE(switchAndPressG1(0, kKeyModeAgent, Typed(std::array{kOtherKey}, true)));
}

// The configuration program's main window as the agent finds it: ready for
// notices, keeping the progress it is sent.
class ConfigProgramStandIn {
  public:
    // Registers the class, creates the window, and only then stores `this` in it. Messages that
    // arrive during creation therefore reach Procedure with a null pointer.
    ConfigProgramStandIn() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &ConfigProgramStandIn::Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kConfigProgramWindowClass.c_str();
        ::RegisterClassW(&windowClass);
        // Has no parent, so it is a top-level window that can be found by its class name; without
        // WS_VISIBLE it stays hidden.
        window_.reset(::CreateWindowExW(0, kConfigProgramWindowClass.c_str(), L"", WS_POPUP, 0, 0,
                                        1, 1, nullptr, nullptr, windowClass.hInstance, nullptr));
        ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ConfigProgramStandIn() {
        // The window goes first, as a class cannot be unregistered while a window of it exists.
        // Leaving this to the member's own destructor would be too late.
        window_.reset();
        ::UnregisterClassW(kConfigProgramWindowClass.c_str(), ::GetModuleHandleW(nullptr));
    }
    // The window holds this object's address, so a copy would never receive the notices.
    ConfigProgramStandIn(const ConfigProgramStandIn&) = delete;
    ConfigProgramStandIn& operator=(const ConfigProgramStandIn&) = delete;

    bool created() const { return static_cast<bool>(window_); }

    // Serves the window until the progress reaches 100 or the timeout passes.
    bool serveUntilDone(std::chrono::milliseconds timeout) {
        // Must run on the thread that created the window, since a thread retrieves messages for
        // its own windows only. A steady clock keeps the limit independent of changes to the
        // system time.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Only the latest notice counts, and it is checked before the deadline, so progress that
        // has already reached 100 succeeds at once.
        while (progress.empty() || progress.back().first != 100) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            MSG message{};
            // Besides fetching posted messages, this call lets messages sent from other threads
            // run Procedure directly. The wait after it lasts 10 ms at most, so the deadline is
            // looked at regularly.
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&message);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    // Percent and profile index of each progress notice, in order.
    std::vector<std::pair<WPARAM, LPARAM>> progress;

  private:
    // The readiness query needs no object and is answered even before the pointer is stored. A
    // progress notice is kept only once there is an object to keep it in.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self =
            reinterpret_cast<ConfigProgramStandIn*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == companions::WM_CONFIG_QUERY) {
            return companions::kConfigProgramReady;
        }
        if (message == companions::WM_CONFIG_PROGRESS && self != nullptr) {
            self->progress.emplace_back(wParam, lParam);
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    platform::win32::Window window_;
};

TEST_F(AgentEndToEnd, ProfileWriteReportsItsProgressAndLeavesTheKeysWithTheAgent) {
    // The window has to exist before the write is requested, so that the agent finds it when it
    // reports.
    ConfigProgramStandIn program;
    ASSERT_TRUE(program.created());
    const std::size_t before = transcript().size();
    // Posted, not sent, so this thread gets control back at once and can serve the window while
    // the agent writes.
    ASSERT_TRUE(::PostMessageW(window_, agent::WM_WRITE_PROFILE_TO_DEVICE, 0, 0));
    ASSERT_TRUE(program.serveUntilDone(kOutcomeTimeout))
        << "progress so far: " << testing::PrintToString(program.progress);

    std::vector<std::pair<WPARAM, LPARAM>> expected;
    // Gives 10, 20 and so on to 90, nine notices, and 100 follows as the tenth. All name profile
    // index 0, and comparing the whole list also catches a repeated, missing or misplaced notice.
    for (WPARAM percent = 10; percent <= 90; percent += 10) {
        expected.emplace_back(percent, 0);
    }
    expected.emplace_back(100, 0);
    EXPECT_EQ(program.progress, expected);

    // The three modes went to the keyboard between the hand-over of the keys
    // and their return to the agent.
    const std::vector<std::string> lines = transcript();
    const auto standAlone = FindLine(lines, kKeyModeStandAlone, before);
    ASSERT_TRUE(standAlone);
    // Moves forward with each find, so the order is checked too: mode 2's directory is looked for
    // only from mode 1's line on, and the return of the keys only from mode 3's.
    std::size_t at = *standAlone;
    for (const char* mode : {"1", "2", "3"}) {
        const auto directory = std::find_if(
            lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
            [&](const std::string& line) {
                // The colon ends the number, so mode 1 does not match a line for a mode such as
                // 10.
                return line.starts_with(std::string("  macro directory, mode ") + mode + ":");
            });
        ASSERT_NE(directory, lines.end()) << "no macro directory for mode " << mode;
        at = static_cast<std::size_t>(directory - lines.begin());
    }
    EXPECT_TRUE(FindLine(lines, kKeyModeAgent, at)) << "the keys were not taken back";
}

TEST_F(AgentEndToEnd, EndsWhileTheDriverHoldsAnEmptyFetch) {
    // A request of the attach's lighting would wait behind the held fetch.
    ASSERT_TRUE(waitForTranscriptLine(kEffectOff)) << "the attach's lighting is still to come";
    // With 1 the held fetch ends when it is cancelled; the test of a driver that ignores the
    // cancel passes 2.
    ASSERT_TRUE(commandByte(ControlCommand::HoldEmptyFetch, 1));
    ASSERT_TRUE(command(ControlCommand::AnnounceWithoutEvent));
    // Closing before a fetch is really pending would leave nothing to cancel, and the test would
    // not reach the case it is for.
    ASSERT_TRUE(command(ControlCommand::WaitForPendingFetch)) << "no fetch is held";

    ASSERT_TRUE(closeAgent()) << "the agent did not end";
    agent_.reset();

    // The held fetch was cancelled, and only then were the keys handed back
    // with the effect off.
    const std::vector<std::string> lines = transcript();
    const auto cancelled = FindLine(lines, kFetchCancelled);
    ASSERT_TRUE(cancelled) << "the held fetch was not cancelled";
    // Each search starts at the line found before it, so an effect-off line from the attach,
    // written before the fetch was held, does not count.
    const auto effectOff = FindLine(lines, kEffectOff, *cancelled);
    ASSERT_TRUE(effectOff);
    EXPECT_TRUE(FindLine(lines, kKeyModeStandAlone, *effectOff));
}

TEST_F(AgentEndToEnd, SessionEndLeavesTheKeyboardOnItsOwnBeforeTheProcessEnds) {
    // The attach writes an effect-off line as well; starting here leaves out what was written
    // before the session's end.
    const std::size_t before = transcript().size();
    EXPECT_EQ(sendToAgent(WM_QUERYENDSESSION, 0, 0), TRUE);
    // Windows ends the process soon after WM_ENDSESSION is answered.
    ASSERT_TRUE(sendToAgent(WM_ENDSESSION, TRUE, 0));
    // Read as soon as WM_ENDSESSION is answered and before the wait for the exit, so the hand-over
    // must have been finished within the handling of that message.
    const std::vector<std::string> lines = transcript();
    const auto effectOff = FindLine(lines, kEffectOff, before);
    ASSERT_TRUE(effectOff) << "the effect was left on";
    const auto standAlone = FindLine(lines, kKeyModeStandAlone, *effectOff);
    ASSERT_TRUE(standAlone) << "the keys were not handed back";
    // Searched from the hand-back on, because a device let go earlier could no longer have taken
    // that request.
    EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(*standAlone), lines.end(),
                            [](const std::string& line) { return line.starts_with("0x222404"); }))
        << "the device was not let go";
    EXPECT_EQ(agent_->waitForExit(kExitTimeout), std::optional<DWORD>(0));
    agent_.reset();
}

// The agent started with options other than the defaults.
template <StartOptions Options>
class AgentStartedWith : public AgentEndToEnd {
  protected:
    // The options are a template argument, so each alias below is a fixture type of its own, as
    // TEST_F needs, with its options fixed at compile time.
    StartOptions startOptions() const override { return Options; }
};

using AgentWithoutDriver = AgentStartedWith<StartOptions{.driverOpenable = false}>;
using AgentStartedDisabled = AgentStartedWith<StartOptions{.agentDisabled = true}>;

TEST_F(AgentWithoutDriver, RunsWithoutTheDeviceAndTakesItOnAReopen) {
    EXPECT_TRUE(agent_->running());
    // No value at all, unlike the 0 that is stored once an attached keyboard has been unplugged.
    EXPECT_EQ(ReadDword(u"DevicePlug"), std::nullopt);
    EXPECT_EQ(transcript(), std::vector<std::string>{}) << "a request reached no device";

    ASSERT_TRUE(commandByte(ControlCommand::SetOpenable, 1));
    // Making the driver openable is not enough for this test; the message is what has the agent
    // try the device again.
    ASSERT_EQ(sendToAgent(agent::WM_REOPEN_DEVICE), 0);
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(ReadDword(u"DevicePlug"), 1u);
    // Needs no starting index, as the transcript was empty before the reopen.
    EXPECT_TRUE(FindLine(transcript(), kKeyModeAgent));

    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kG1Keys, true));
}

TEST_F(AgentStartedDisabled, LeavesTheKeysToTheKeyboard) {
    const std::vector<std::string> lines = transcript();
    EXPECT_TRUE(FindLine(lines, kKeyModeStandAlone));
    EXPECT_FALSE(FindLine(lines, kKeyModeAgent)) << "the agent took the keys";
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    // The press has been handled by now, so an empty list means that G1 typed nothing, not that
    // its keys are still to come.
    EXPECT_EQ(keysBeforeEndMark(), SeenKeys{});
}

}  // namespace
}  // namespace agent_e2e
