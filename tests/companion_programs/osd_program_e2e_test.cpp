// OSD.exe as the agent uses it: started by the agent on a mode key, showing
// the profile and mode without taking the focus, closed with the agent.
#include <gtest/gtest.h>

#include "agent_e2e_fixture.h"
#include "companions/osd_text_record.h"
#include "device/device_events.h"
#include "program_run.h"
#include "screenshot.h"

namespace {

using namespace agent_e2e;
using namespace companion_programs;

constexpr wchar_t kOsdTitle[] = L"QuorvelOSDMain";

// A window of the test's own in the foreground, as a game's would be.
class ForegroundWindow {
  public:
    ForegroundWindow() {
        // Most of the screen, as a game's window would take it.
        const int width = ::GetSystemMetrics(SM_CXSCREEN);
        const int height = ::GetSystemMetrics(SM_CYSCREEN);
        window_ = ::CreateWindowExW(0, L"STATIC", L"A game", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    width / 10, height / 10, width * 8 / 10, height * 8 / 10,
                                    nullptr, nullptr, nullptr, nullptr);
        ::SetForegroundWindow(window_);
        Pump();
    }
    ~ForegroundWindow() { ::DestroyWindow(window_); }
    HWND get() const { return window_; }
    static void Pump() {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
    }

  private:
    HWND window_ = nullptr;
};

class OsdProgram : public AgentEndToEnd {
  protected:
    void SetUp() override {
        ASSERT_EQ(::FindWindowW(nullptr, kOsdTitle), nullptr) << "a display is already running";
        AgentEndToEnd::SetUp();
        // Shown on mode changes: the profile as the configuration program
        // stores it with the display switched on.
        auto config = OneProfileConfig();
        config->osdEnabled = 1;
        ASSERT_TRUE(WriteBinary(u"config", BytesOf(*config)));
        ASSERT_EQ(sendToAgent(agent::WM_RELOAD_PROFILES), 0);
    }
    void TearDown() override {
        AgentEndToEnd::TearDown();
        // The agent asks the display to close as it ends.
        EXPECT_TRUE(WaitUntilGone(kOsdTitle, kExitTimeout)) << "OSD.exe outlived the agent";
    }
};

TEST_F(OsdProgram, M2ShowsProfileAndModeWithoutTakingTheFocus) {
    ForegroundWindow game;
    const HWND foreground = ::GetForegroundWindow();

    ASSERT_TRUE(queueEvent(device::kEventMode1 + 1));
    const HWND osd = WaitForWindow(kOsdTitle, kOutcomeTimeout);
    ASSERT_NE(osd, nullptr) << "the agent did not start OSD.exe";
    ASSERT_TRUE(PollUntil([&] { return ::IsWindowVisible(osd) && ChildText(osd) == L" e2e | M2"; },
                          kOutcomeTimeout))
        << "shown: \"" << std::string(ChildText(osd).begin(), ChildText(osd).end()) << "\"";
    ForegroundWindow::Pump();
    EXPECT_EQ(::GetForegroundWindow(), foreground);

    const LONG_PTR exStyle = ::GetWindowLongPtrW(osd, GWL_EXSTYLE);
    for (const LONG_PTR style : std::initializer_list<LONG_PTR>{
             WS_EX_NOACTIVATE, WS_EX_TRANSPARENT, WS_EX_LAYERED, WS_EX_TOOLWINDOW, WS_EX_TOPMOST}) {
        EXPECT_EQ(exStyle & style, style) << std::hex << style;
    }
    RECT shown{};
    ::GetWindowRect(osd, &shown);
    EXPECT_GT(shown.right - shown.left, 0);
    EXPECT_GT(shown.bottom - shown.top, 0);
    SaveArtefactScreenshot(L"osd-over-window.bmp");

    // Gone after the record's 2 s and the fade.
    EXPECT_TRUE(PollUntil([&] { return !::IsWindowVisible(osd); }, kOutcomeTimeout));
    EXPECT_EQ(::GetForegroundWindow(), foreground);

    // The next change is shown by the same program, in the same window.
    ASSERT_TRUE(queueEvent(device::kEventMode1 + 2));
    EXPECT_TRUE(PollUntil([&] { return ::IsWindowVisible(osd) && ChildText(osd) == L" e2e | M3"; },
                          kOutcomeTimeout));
    EXPECT_EQ(::FindWindowW(nullptr, kOsdTitle), osd);
}

TEST_F(OsdProgram, AMalformedRecordIsAnsweredAtOnceAndShowsNothing) {
    ASSERT_TRUE(queueEvent(device::kEventMode1 + 1));
    const HWND osd = WaitForWindow(kOsdTitle, kOutcomeTimeout);
    ASSERT_NE(osd, nullptr);
    ASSERT_TRUE(PollUntil([&] { return !::IsWindowVisible(osd); }, kOutcomeTimeout));

    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
    };
    companions::OsdTextRecord unterminated = companions::MakeOsdTextRecord(u"");
    std::fill(std::begin(unterminated.text), std::end(unterminated.text), u'x');
    unterminated.fontSize = 0xFFFFFFFF;
    unterminated.durationMs = 0xFFFFFFFF;
    const auto whole = [](const companions::OsdTextRecord& record) {
        const auto bytes = BytesOf(record);
        return std::vector<std::byte>(bytes.begin(), bytes.end());
    };
    std::vector<std::byte> shortRecord = whole(companions::MakeOsdTextRecord(u"short"));
    shortRecord.resize(1040);
    const Case refused[] = {{"4 bytes short", shortRecord},
                            {"empty text", whole(companions::MakeOsdTextRecord(u""))},
                            {"no bytes", {}}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        COPYDATASTRUCT copy{0, static_cast<DWORD>(c.bytes.size()),
                            const_cast<std::byte*>(c.bytes.data())};
        DWORD_PTR answer = 1;
        ASSERT_NE(::SendMessageTimeoutW(osd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                        SMTO_ABORTIFHUNG, 2000, &answer),
                  0);
        EXPECT_EQ(answer, FALSE);
        EXPECT_FALSE(::IsWindowVisible(osd));
    }

    // Clamped rather than refused: shown, and gone after at most the
    // longest time a record may ask for.
    const auto bytes = whole(unterminated);
    COPYDATASTRUCT copy{0, static_cast<DWORD>(bytes.size()), const_cast<std::byte*>(bytes.data())};
    DWORD_PTR answer = 0;
    ASSERT_NE(::SendMessageTimeoutW(osd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                    SMTO_ABORTIFHUNG, 2000, &answer),
              0);
    EXPECT_EQ(answer, TRUE);
    EXPECT_TRUE(
        PollUntil([&] { return ChildText(osd) == std::wstring(255, L'x'); }, kOutcomeTimeout));
    EXPECT_TRUE(PollUntil([&] { return !::IsWindowVisible(osd); }, 15s));
}

TEST_F(OsdProgram, ASecondStartEndsAtOnce) {
    ASSERT_TRUE(queueEvent(device::kEventMode1 + 1));
    const HWND osd = WaitForWindow(kOsdTitle, kOutcomeTimeout);
    ASSERT_NE(osd, nullptr);
    const auto second = StartBeside(L"OSD.exe");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->waitForExit(kExitTimeout), 0u);
    EXPECT_EQ(::FindWindowW(nullptr, kOsdTitle), osd);
}

}  // namespace
