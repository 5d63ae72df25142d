// QvlIcon.exe beside the agent: it follows the agent and its keyboard, and
// its menu's commands (sent as the menu sends them, WM_COMMAND) drive the
// agent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "agent_e2e_fixture.h"
#include "launch_probe.h"
#include "program_run.h"
#include "screenshot.h"
#include "shipped/tray/tray_messages.h"
#include "shipped/tray/tray_model.h"

namespace {

using namespace agent_e2e;
using namespace companion_programs;

// Minus one leaves out the array's last element, the terminator, which would otherwise become part
// of the string.
const std::wstring kTrayTitle(std::begin(tray::kWindowTitle), std::end(tray::kWindowTitle) - 1);
const std::string kKeyModeAgent = "  key mode 48";
const std::string kKeyModeStandAlone = "  key mode 1";
constexpr auto kTrayAnswer = 10s;

// nullopt means that the tray did not answer within kTrayAnswer or was found hung, which keeps
// silence apart from a state with no bits set. The low bits are flags; bits 16 to 23 carry the
// number of profiles.
std::optional<std::uint32_t> TrayState(HWND tray) {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(tray, tray::kTrayQueryState, 0, 0, SMTO_ABORTIFHUNG,
                              static_cast<UINT>(std::chrono::milliseconds(kTrayAnswer).count()),
                              &answer) == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(answer);
}

// With several bits, set asks for all of them, while not set is met as soon as one is missing: for
// state 1 and bits 3, (1 & 3) == 3 is false, so only set == false matches. A tray that does not
// answer gives false either way, so silence never passes for a cleared bit.
bool StateHas(HWND tray, std::uint32_t bits, bool set) {
    const auto state = TrayState(tray);
    return state && ((*state & bits) == bits) == set;
}

// The menu's command, as choosing it sends it; true once the tray answered.
bool Choose(HWND tray, std::uint16_t command) {
    // Required by the call but not examined. Only the tray's handling of the command is awaited
    // here; effects in the agent may come later, which is why tests poll for them.
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutW(tray, WM_COMMAND, command, 0, SMTO_ABORTIFHUNG,
                                 static_cast<UINT>(std::chrono::milliseconds(kTrayAnswer).count()),
                                 &answer) != 0;
}

// The taskbar's notification area, as Shell_NotifyIconW finds it (a window
// of class "Shell_TrayWnd" that takes the icon's data by WM_COPYDATA).
class NotificationAreaStandIn {
  public:
    // The window gets a thread with its own message loop, so that the tray's WM_COPYDATA is
    // answered even while the test thread is blocked sending to the tray. The constructor returns
    // once that thread reports ready or kStartTimeout has passed.
    NotificationAreaStandIn() {
        // The class outlives an instance, so for a second one in the same process registration
        // fails and the window uses the class already there, with the same procedure.
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.lpszClassName = L"Shell_TrayWnd";
        ::RegisterClassW(&windowClass);
        thread_ = std::thread([this] {
            window_ = ::CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, nullptr, nullptr);
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            // Set after the window's user data, so a window seen as ready can already count
            // notices. It is set after a failed creation too, hence the tests' check that window()
            // is not null.
            ready_ = true;
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                ::DispatchMessageW(&message);
            }
        });
        PollUntil([&] { return ready_.load(); }, kStartTimeout);
    }
    // WM_CLOSE is posted because a window can be destroyed only by its own thread. DefWindowProcW
    // destroys it there, WM_DESTROY posts the quit message, GetMessageW returns 0 and the thread
    // can be joined.
    ~NotificationAreaStandIn() {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    NotificationAreaStandIn(const NotificationAreaStandIn&) = delete;
    NotificationAreaStandIn& operator=(const NotificationAreaStandIn&) = delete;

    HWND window() const { return window_; }
    std::uint32_t notices() const { return notices_.load(); }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self =
            reinterpret_cast<NotificationAreaStandIn*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        // self is null for messages that arrive during CreateWindowExW, before the user data is
        // set.
        if (message == WM_COPYDATA && self != nullptr) {
            // Every WM_COPYDATA counts, whatever it carries; the tests need only know that the
            // tray reached this area. TRUE tells the sender that the data was taken.
            ++self->notices_;
            return TRUE;
        }
        if (message == WM_DESTROY) {
            ::PostQuitMessage(0);
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    // Atomic, like the two members below, because the window's thread writes them and the test
    // thread reads them.
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> ready_{false};
    std::atomic<std::uint32_t> notices_{0};
    std::thread thread_;
};

// Runs the tray next to the agent that the base fixture starts. The window_ declared here is the
// tray's and hides the base's member of the same name, so the agent's window must be written
// AgentEndToEnd::window_.
class TrayProgram : public AgentEndToEnd {
  protected:
    void SetUp() override {
        // Checked first because a tray left running would take over from the new one, which would
        // then end at once, and the test would drive the wrong process.
        ASSERT_EQ(::FindWindowW(nullptr, kTrayTitle.c_str()), nullptr)
            << "a tray is already running";
        AgentEndToEnd::SetUp();
        tray_ = startTray();
        ASSERT_TRUE(tray_) << "cannot start QvlIcon.exe";
        window_ = WaitForWindow(kTrayTitle.c_str(), kStartTimeout);
        ASSERT_NE(window_, nullptr) << "no tray window";
    }
    void TearDown() override {
        // Tests that quit or hide the tray have already destroyed its window. The wait below still
        // works for them, as the handle of an ended process stays signalled.
        if (window_ != nullptr && ::IsWindow(window_)) {
            ::PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        if (tray_) {
            EXPECT_TRUE(tray_->waitForExit(kExitTimeout)) << "the tray did not end";
        }
        AgentEndToEnd::TearDown();
    }

    // Where the tray runs from: beside the test, as the build installs it.
    virtual std::optional<RunningProgram> startTray() { return StartBeside(L"QvlIcon.exe"); }

    // A second profile whose G1 types kOtherKey.
    void StoreSecondProfile() {
        auto config = OneProfileConfig();
        config->profileCount = 2;
        // The copy keeps the profile's other settings the same. The new name of its slot value
        // points it to the table stored below, which differs from the first profile's only in the
        // steps of slots[0][0].
        config->profiles[1] = config->profiles[0];
        engine::SetText(config->profiles[1].name, u"second");
        engine::SetText(config->profiles[1].slotValueName, u"slots1");
        ASSERT_TRUE(WriteBinary(u"config", BytesOf(*config)));
        auto slots = std::make_unique<engine::KeySlotTable>(*slots_);
        SetSteps(slots->slots[0][0], KeySteps(std::array{kOtherKey}));
        ASSERT_TRUE(WriteBinary(u"slots1", BytesOf(*slots)));
    }

    SeenKeys G1Types() {
        // Drops keys captured earlier, so the result holds only what this one press typed.
        capture_.clear();
        EXPECT_TRUE(pressAndRelease(kG1));
        EXPECT_TRUE(eventsHandled());
        return keysBeforeEndMark();
    }

    std::optional<companion_programs::RunningProgram> tray_;
    HWND window_ = nullptr;
};

TEST_F(TrayProgram, FollowsTheKeyboardAndTheAgent) {
    // Polled, since the tray learns of the agent and the keyboard in its own time after its window
    // exists.
    EXPECT_TRUE(PollUntil(
        [&] { return StateHas(window_, tray::kStateAgentRunning | tray::kStateAttached, true); },
        kOutcomeTimeout));
    ASSERT_TRUE(command(driver_standin::ControlCommand::Unplug));
    EXPECT_TRUE(
        PollUntil([&] { return StateHas(window_, tray::kStateAttached, false); }, kOutcomeTimeout));
    ASSERT_TRUE(command(driver_standin::ControlCommand::Plug));
    EXPECT_TRUE(
        PollUntil([&] { return StateHas(window_, tray::kStateAttached, true); }, kOutcomeTimeout));

    // The agent's attach starts the tray program again: the second start
    // hands over to the first and ends.
    EXPECT_EQ(::FindWindowW(nullptr, kTrayTitle.c_str()), window_);
    // Starting it by hand makes the handover certain to happen within the test and lets its exit
    // code be checked.
    const auto second = StartBeside(L"QvlIcon.exe");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->waitForExit(kExitTimeout), 0u);
    EXPECT_EQ(::FindWindowW(nullptr, kTrayTitle.c_str()), window_);

    // An agent that quits shows as not running, and one started again is
    // found again.
    ASSERT_TRUE(closeAgent());
    EXPECT_TRUE(PollUntil([&] { return StateHas(window_, tray::kStateAgentRunning, false); },
                          kOutcomeTimeout));
    // The new agent and its window replace the fixture's members, so that whatever uses the
    // fixture afterwards, TearDown included, refers to the running process and not to the one that
    // ended.
    agent_ = agent_process::AgentProcess::start(L"D73HidStandIn.exe");
    ASSERT_TRUE(agent_);
    AgentEndToEnd::window_ = agent_->waitForWindow(kStartTimeout);
    ASSERT_NE(AgentEndToEnd::window_, nullptr);
    EXPECT_TRUE(PollUntil([&] { return StateHas(window_, tray::kStateAgentRunning, true); },
                          kOutcomeTimeout));
}

TEST_F(TrayProgram, ModeProfileAndSwitchFromTheMenuDriveTheAgent) {
    // Modes count from 0 in both the command and the stored value: first + 2 is M3, stored as 2.
    // Going back to the first mode afterwards shows that the value follows each choice.
    ASSERT_TRUE(Choose(window_, tray::kCmdModeFirst + 2));
    EXPECT_TRUE(PollUntil([] { return ReadDword(u"currentmode") == 2u; }, kOutcomeTimeout))
        << "the agent did not select M3";
    ASSERT_TRUE(Choose(window_, tray::kCmdModeFirst));
    EXPECT_TRUE(PollUntil([] { return ReadDword(u"currentmode") == 0u; }, kOutcomeTimeout));

    ASSERT_NO_FATAL_FAILURE(StoreSecondProfile());
    ASSERT_TRUE(Choose(window_, tray::kCmdProfileFirst + 1));
    // Read once, without polling: the new profile has to be stored by the time the tray has
    // answered the command.
    EXPECT_EQ(ReadDword(u"currentprofile"), 1u);
    EXPECT_EQ(G1Types(), Typed(std::array{kOtherKey}, true)) << "G1 of the second profile";
    // Two profiles put 2 into bits 16 to 23, so 0x00020000 >> 16 gives 2. Without an answer the
    // value is 0 and the check fails.
    EXPECT_EQ((TrayState(window_).value_or(0) >> 16) & 0xFF, 2u);

    // Taken before the command, so that only lines written after it can match; the same key mode
    // lines may already be there from the start.
    std::size_t before = transcript().size();
    ASSERT_TRUE(Choose(window_, tray::kCmdSwitch));
    EXPECT_TRUE(waitForTranscriptLine(kKeyModeStandAlone, before))
        << "the keys were not handed back";
    EXPECT_TRUE(StateHas(window_, tray::kStateAgentOff, true));
    EXPECT_EQ(G1Types(), SeenKeys{}) << "switched off, G1 typed";

    before = transcript().size();
    // The same command toggles: this second choice switches the agent back on, with the second
    // profile still selected.
    ASSERT_TRUE(Choose(window_, tray::kCmdSwitch));
    EXPECT_TRUE(waitForTranscriptLine(kKeyModeAgent, before)) << "the keys were not taken back";
    EXPECT_EQ(G1Types(), Typed(std::array{kOtherKey}, true));
}

TEST_F(TrayProgram, QuitEndsTheAgentWithTheKeyboardOnItsOwnThenItself) {
    // Has to be read before Quit, or the line that hands the keys back could already lie behind
    // the mark and be missed.
    const std::size_t before = transcript().size();
    ASSERT_TRUE(Choose(window_, tray::kCmdQuit));
    EXPECT_EQ(agent_->waitForExit(kExitTimeout), 0u) << "the agent did not end";
    EXPECT_TRUE(waitForTranscriptLine(kKeyModeStandAlone, before))
        << "the keyboard was left in the agent's key mode";
    EXPECT_EQ(tray_->waitForExit(kExitTimeout), 0u) << "the tray did not end";
}

// The tray installed in a folder of this test's own, so that what the test
// puts beside it never replaces a program of the build's output.
class TrayInItsOwnFolder : public TrayProgram {
  protected:
    // Called by the base's SetUp, so the copy is in place before anything runs. A failed copy
    // gives nullopt, which SetUp reports as a tray that cannot be started.
    std::optional<RunningProgram> startTray() override {
        if (!folder_.copyFromBeside(L"QvlIcon.exe", L"QvlIcon.exe")) {
            return std::nullopt;
        }
        return StartProgram((folder_.path() / L"QvlIcon.exe").wstring());
    }
    void TearDown() override {
        // The base goes first because it ends the tray, and Windows does not delete the file of a
        // running program.
        TrayProgram::TearDown();
        // Once the tray and what it started have let go of their files.
        EXPECT_TRUE(folder_.remove(kExitTimeout)) << "cannot remove " << folder_.path();
    }

    PrivateFolder folder_;
};

TEST_F(TrayInItsOwnFolder, OpenConfigurationStartsTheProgramInstalledBesideIt) {
    // The launch probe plays the configuration program.
    ASSERT_TRUE(folder_.copyFromBeside(platform::win32::kLaunchProbeExe, L"D73Config.exe"));
    // Created before the command, so the probe finds it when it runs. A named event may already
    // exist and be signalled, hence the reset below; manual reset keeps the signal until the wait
    // begins, however early the probe sets it.
    const platform::win32::KernelHandle ran(
        ::CreateEventW(nullptr, TRUE, FALSE, platform::win32::kLaunchProbeEvent));
    ASSERT_TRUE(ran);
    ::ResetEvent(ran.get());
    ASSERT_TRUE(Choose(window_, tray::kCmdOpenConfiguration));
    EXPECT_EQ(::WaitForSingleObject(ran.get(), 20000), WAIT_OBJECT_0) << "nothing was started";
}

TEST_F(TrayProgram, HideThisIconIsStoredForTheAgentAndEndsTheTray) {
    ASSERT_TRUE(Choose(window_, tray::kCmdHideIcon));
    EXPECT_EQ(tray_->waitForExit(kExitTimeout), 0u);
    // Written by the tray before it ends, so it can be read as soon as the exit is seen. The start
    // further down has to turn it back to 0.
    EXPECT_EQ(settings_values::ReadParentDword(companions::kDisableTrayValue), 1u);
    // The agent keeps running, and a start by the player shows the icon again.
    EXPECT_TRUE(agent_->running());
    // Replaces the ended tray, so that TearDown closes this one and waits for it.
    tray_ = StartBeside(L"QvlIcon.exe");
    ASSERT_TRUE(tray_);
    window_ = WaitForWindow(kTrayTitle.c_str(), kStartTimeout);
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(settings_values::ReadParentDword(companions::kDisableTrayValue), 0u);
}

TEST_F(TrayProgram, WriteProfileToKeyboardFollowsTheAgentsProgressToTheEnd) {
    const std::size_t before = transcript().size();
    ASSERT_TRUE(Choose(window_, tray::kCmdWriteProfile));
    // The tray counts as writing until the agent reports 100 %, which it
    // sends to the window the tray made of the configuration program's class.
    EXPECT_TRUE(
        PollUntil([&] { return StateHas(window_, tray::kStateWriting, false); }, kOutcomeTimeout))
        << "the write never ended";
    EXPECT_TRUE(StateHas(window_, tray::kStateLastWriteDone, true)) << "no 100 % reached the tray";
    const std::vector<std::string> lines = transcript();
    // Each mode needs its own line after the mark, for mode 2 one that starts with "  macro
    // directory, mode 2:". Lines from before the command do not count.
    for (const char mode : {'1', '2', '3'}) {
        const std::string directory = std::string("  macro directory, mode ") + mode + ":";
        EXPECT_TRUE(
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                        [&](const std::string& line) { return line.starts_with(directory); }))
            << "mode " << mode << " not written";
    }
    EXPECT_TRUE(waitForTranscriptLine(kKeyModeAgent, before)) << "the keys were not taken back";
    EXPECT_EQ(::FindWindowW(kConfigProgramWindowClass.c_str(), nullptr), nullptr)
        << "the progress window outlived the write";
}

TEST_F(TrayProgram, PutsItsIconBackWhenExplorerStartsAgain) {
    // The tray made its icon before this area existed: nowhere.
    std::optional<NotificationAreaStandIn> area;
    area.emplace();
    ASSERT_NE(area->window(), nullptr);
    DWORD_PTR answer = 0;
    // Registering the same string gives the same message number in every process, so this is the
    // number the tray receives.
    const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    const auto explorerStarted = [&] {
        // What a new Explorer broadcasts once its notification area is up.
        return ::SendMessageTimeoutW(window_, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 10000,
                                     &answer) != 0;
    };
    ASSERT_TRUE(explorerStarted());
    EXPECT_TRUE(StateHas(window_, tray::kStateIconShown, true));
    EXPECT_GE(area->notices(), 1u) << "the icon was not added";

    // Explorer ends and starts again: a new area, which knows no icon.
    area.reset();
    // The new area's count starts at 0, so a notice seen below must have been sent after the
    // restart.
    area.emplace();
    ASSERT_TRUE(explorerStarted());
    EXPECT_TRUE(StateHas(window_, tray::kStateIconShown, true));
    EXPECT_GE(area->notices(), 1u) << "the icon was not added again";
}

TEST_F(TrayProgram, AClickOnTheIconOpensItsMenu) {
    ASSERT_TRUE(PollUntil([&] { return StateHas(window_, tray::kStateAgentRunning, true); },
                          kOutcomeTimeout));
    // As the notification area reports a click on the icon.
    ASSERT_TRUE(::PostMessageW(window_, tray::kTrayCallback, 1, WM_RBUTTONUP));
    HWND menu = nullptr;
    ASSERT_TRUE(PollUntil(
        [&] {
            // "#32768" is the system's window class for menus. The click above was posted, not
            // sent, because a tray showing its menu may not return from the message until the menu
            // closes.
            menu = ::FindWindowW(L"#32768", nullptr);
            return menu != nullptr && ::IsWindowVisible(menu);
        },
        kOutcomeTimeout))
        << "no menu";
    SaveArtefactScreenshot(L"tray-menu.bmp");
    // Escape closes it, choosing nothing.
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    // Either outcome counts as closed, since the menu window may be hidden or destroyed.
    EXPECT_TRUE(PollUntil(
        [] {
            return ::FindWindowW(L"#32768", nullptr) == nullptr ||
                   !::IsWindowVisible(::FindWindowW(L"#32768", nullptr));
        },
        kOutcomeTimeout));
    // Shows that the tray handles messages again once the menu's own loop has ended.
    EXPECT_TRUE(TrayState(window_)) << "the tray no longer answers";
}

// No agent of the stand-in here: a window of the agent's title that no
// longer handles its messages.
TEST(TrayWithHungAgent, AnswersAndEnds) {
    ASSERT_EQ(::FindWindowW(nullptr, kTrayTitle.c_str()), nullptr);
    settings_values::SettingsBackup backup;
    // Made before the tray starts, so this is the agent's window the tray finds, and it stays hung
    // until the end of the test, after the tray's exit.
    const HungAgentWindow hung;
    ASSERT_NE(hung.window(), nullptr);
    const auto tray = StartBeside(L"QvlIcon.exe");
    ASSERT_TRUE(tray);
    const HWND window = WaitForWindow(kTrayTitle.c_str(), kStartTimeout);
    ASSERT_NE(window, nullptr);
    // The cast gives both elements one type, as adding 1 yields an int. Both commands are meant
    // for the agent, so a tray that waited on it without limit would miss the time allowed in
    // Choose.
    for (const std::uint16_t command : {std::uint16_t(tray::kCmdModeFirst + 1), tray::kCmdSwitch}) {
        EXPECT_TRUE(Choose(window, command)) << "the tray hung on command " << command;
    }
    EXPECT_TRUE(TrayState(window));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(tray->waitForExit(kExitTimeout), 0u);
}

}  // namespace
