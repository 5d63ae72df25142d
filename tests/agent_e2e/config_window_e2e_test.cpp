// D73Config.exe against the running stand-in agent, driven only through
// its controls' own messages, as a person's clicks and typing would.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_e2e_fixture.h"
#include "agent_process.h"
#include "nlohmann/json.hpp"
#include "shipped/config/control_ids.h"
#include "tool_run.h"
// After windows.h, which the fixture brings.
#include <commctrl.h>

namespace agent_e2e {
namespace {

using namespace std::chrono_literals;
using namespace config_ids;

std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                            UINT timeoutMs = 10000) {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs,
                              &answer) == 0) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(answer);
}

// What a person sees of the window, from the screen, as a BMP file in the
// folder D73_SCREENSHOTS names (screenshots only exist with a display).
void Screenshot(HWND window, const char* name) {
    const char* folder = std::getenv("D73_SCREENSHOTS");
    if (folder == nullptr) {
        return;
    }
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::Sleep(500);
    RECT r{};
    ::GetWindowRect(window, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    std::vector<char> pixels(stride * static_cast<std::size_t>(h));
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(),
                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

// The window once shown, made active; null when it did not come up.
HWND ConfigWindow() {
    HWND main = nullptr;
    PollUntil(
        [&] {
            main = ::FindWindowW(L"QuorvelMainframeClassName", nullptr);
            return main != nullptr && ::IsWindowVisible(main);
        },
        10s);
    // A button of an inactive window may ignore BM_CLICK, as a click would.
    if (main != nullptr) {
        ::SetForegroundWindow(main);
    }
    return main;
}

// The control with the keyboard focus in the window's thread.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    return ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// A key pressed and released on the keyboard, Shift held with it when asked;
// the system gives it to the foreground window's focus.
void Press(std::uint8_t vk, bool shift = false) {
    const auto scan = static_cast<BYTE>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    if (shift) {
        ::keybd_event(VK_SHIFT, 0, 0, 0);
    }
    ::keybd_event(vk, scan, 0, 0);
    ::keybd_event(vk, scan, KEYEVENTF_KEYUP, 0);
    if (shift) {
        ::keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
}

// The controls the focus lands on at each of `presses` Tabs (Shift+Tab
// with `back`), by identifier.
std::vector<int> Tabbed(HWND window, std::size_t presses, bool back = false) {
    std::vector<int> ids;
    HWND at = FocusOf(window);
    for (std::size_t i = 0; i < presses; ++i) {
        Press(VK_TAB, back);
        PollUntil([&] { return FocusOf(window) != at; }, 2s);
        at = FocusOf(window);
        ids.push_back(at != nullptr ? ::GetDlgCtrlID(at) : 0);
    }
    return ids;
}

// Tabs until the control `id` has the focus; whether it came.
bool TabTo(HWND window, int id) {
    for (int i = 0; i < 40 && FocusOf(window) != ::GetDlgItem(window, id); ++i) {
        Tabbed(window, 1);
    }
    return FocusOf(window) == ::GetDlgItem(window, id);
}

// The window's own controls that a person can work: shown, enabled and
// neither a label nor a progress bar. Sorted by identifier.
std::vector<int> Workable(HWND window) {
    std::vector<int> ids;
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        ::GetClassNameW(child, cls, static_cast<int>(std::size(cls)));
        if (::IsWindowVisible(child) && ::IsWindowEnabled(child) &&
            _wcsicmp(cls, WC_STATICW) != 0 && _wcsicmp(cls, PROGRESS_CLASSW) != 0) {
            ids.push_back(::GetDlgCtrlID(child));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<int> Sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Tab from the first control of `order` visits the rest in turn and comes
// back to the first; Shift+Tab from there goes to the last. Every control
// a person can work is in `order`.
void ExpectTabOrder(HWND window, const std::vector<int>& order) {
    ASSERT_TRUE(
        PollUntil([&] { return FocusOf(window) == ::GetDlgItem(window, order.front()); }, 5s))
        << "the focus starts on " << ::GetDlgCtrlID(FocusOf(window));
    std::vector<int> expected(order.begin() + 1, order.end());
    expected.push_back(order.front());
    EXPECT_EQ(Tabbed(window, expected.size()), expected);
    EXPECT_EQ(Tabbed(window, 1, true), std::vector<int>{order.back()});
    EXPECT_EQ(Workable(window), Sorted(order));
}

class ConfigWindowEndToEnd : public AgentEndToEnd {
  protected:
    // A G-key pressed on the keyboard is highlighted in the window.
    bool PressAndSeeHighlighted(HWND keys, int key) {
        return pressAndRelease(kG1 + static_cast<std::uint32_t>(key)) &&
               PollUntil(
                   [&] {
                       return Send(keys, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) ==
                              key;
                   },
                   5s);
    }

    // The key editor of the highlighted key, opened and set to play a macro.
    void OpenMacroEditor(HWND main, HWND& editor) {
        // The editor is modal: its click is posted, not sent.
        ASSERT_TRUE(::PostMessageW(::GetDlgItem(main, kEditKey), BM_CLICK, 0, 0));
        ASSERT_TRUE(PollUntil(
            [&] {
                editor = ::FindWindowW(L"D73ConfigKeyEditor", nullptr);
                return editor != nullptr && ::IsWindowVisible(editor);
            },
            5s));
        HWND action = ::GetDlgItem(editor, kAction);
        ASSERT_TRUE(Send(action, CB_SETCURSEL, 1));  // Macro
        ASSERT_TRUE(Send(editor, WM_COMMAND, MAKEWPARAM(kAction, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(action)));
    }

    // Whatever the key played before goes, step by step.
    void DeleteEveryStep(HWND editor) {
        HWND steps = ::GetDlgItem(editor, kSteps);
        while (Send(steps, LB_GETCOUNT).value_or(0) > 0) {
            ASSERT_TRUE(Send(steps, LB_SETCURSEL, 0));
            ASSERT_TRUE(Send(::GetDlgItem(editor, kDeleteStep), BM_CLICK));
        }
    }
};

TEST_F(ConfigWindowEndToEnd, MakesG1TypeOkThroughItsControls) {
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Send(main, WM_USER + 777), 8);
    HWND keys = ::GetDlgItem(main, kKeyList);

    // G1 pressed on the keyboard is highlighted (and so picked for editing).
    EXPECT_TRUE(PressAndSeeHighlighted(keys, 0));

    HWND editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenMacroEditor(main, editor));
    HWND steps = ::GetDlgItem(editor, kSteps);
    ASSERT_NO_FATAL_FAILURE(DeleteEveryStep(editor));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ok")));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kAddText), BM_CLICK));
    EXPECT_EQ(Send(steps, LB_GETCOUNT), 4);  // O down, O up, K down, K up
    Screenshot(editor, "config-key-editor.bmp");
    ASSERT_TRUE(Send(::GetDlgItem(editor, kOk), BM_CLICK));
    EXPECT_TRUE(
        PollUntil([&] { return ::FindWindowW(L"D73ConfigKeyEditor", nullptr) == nullptr; }, 5s));
    Screenshot(main, "config-main-window.bmp");

    ASSERT_TRUE(Send(::GetDlgItem(main, kSave), BM_CLICK));
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    const std::uint8_t ok[] = {'O', 'K'};
    const SeenKeys typed = Typed(ok, true);
    EXPECT_TRUE(capture_.waitUntil(
        [&](const SeenKeys& seen) {
            SeenKeys fromAgent;
            for (const SeenKey& key : seen) {
                if (key.fromAgent) {
                    fromAgent.push_back(key);
                }
            }
            return fromAgent == typed;
        },
        5s))
        << testing::PrintToString(capture_.seen());

    // Writing to the keyboard runs to 100 %, fed by the agent's progress.
    ASSERT_TRUE(Send(::GetDlgItem(main, kWriteToKeyboard), BM_CLICK, 0, 0, 60000));
    EXPECT_EQ(Send(::GetDlgItem(main, kProgress), PBM_GETPOS), 100);

    // Saved, so closing asks nothing.
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

TEST_F(ConfigWindowEndToEnd, RecordsKeysTypedIntoTheEditor) {
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    constexpr std::uint32_t kG4 = kG1 + 3;
    ASSERT_TRUE(PressAndSeeHighlighted(::GetDlgItem(main, kKeyList), 3));
    HWND editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenMacroEditor(main, editor));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kDelayMode), CB_SETCURSEL, 1));  // no delays
    ASSERT_TRUE(Send(::GetDlgItem(editor, kRecord), BM_CLICK));
    // A key typed into the editor, as the system delivers it to the focus.
    HWND steps = ::GetDlgItem(editor, kSteps);
    ASSERT_TRUE(::PostMessageW(steps, WM_KEYDOWN, kOtherKey, 1));
    ASSERT_TRUE(::PostMessageW(steps, WM_KEYDOWN, kOtherKey, 1 | (1L << 30)));  // a repeat
    ASSERT_TRUE(::PostMessageW(steps, WM_KEYUP, kOtherKey, 1 | (1L << 30) | (1L << 31)));
    EXPECT_TRUE(PollUntil([&] { return Send(steps, LB_GETCOUNT) == 2; }, 5s));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kRecord), BM_CLICK));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kOk), BM_CLICK));
    ASSERT_TRUE(
        PollUntil([&] { return ::FindWindowW(L"D73ConfigKeyEditor", nullptr) == nullptr; }, 5s));
    ASSERT_TRUE(Send(::GetDlgItem(main, kSave), BM_CLICK));

    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG4));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(std::array{kOtherKey}, true));
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

// The stored slot table of the one profile, as the agent last wrote it.
std::unique_ptr<engine::KeySlotTable> StoredSlots() {
    auto table = std::make_unique<engine::KeySlotTable>();
    const std::optional<Bytes> stored = ReadValue(kSlotValue);
    EXPECT_TRUE(stored && stored->size() == sizeof(engine::KeySlotTable)) << "no slot table";
    if (stored && stored->size() == sizeof(engine::KeySlotTable)) {
        std::memcpy(table.get(), stored->data(), stored->size());
    }
    return table;
}

TEST_F(ConfigWindowEndToEnd, AgentRecordsNoTypingWhileTheWindowIsOpen) {
    // MR, G2 as the target, keys typed on the desktop's keyboard, MR again.
    const auto recordIntoG2 = [&] {
        EXPECT_TRUE(queueEvent(kRecordStart));
        EXPECT_TRUE(pressAndRelease(kG2));
        EXPECT_TRUE(eventsHandled());
        capture_.clear();
        TypeKeys(kTypedKeys);
        // The agent's hook comes before this process's in the chain and
        // posts what it sees, so the agent has it before the mark below.
        EXPECT_TRUE(capture_.waitUntil(
            [](const SeenKeys& keys) {
                return Contains(keys, {kTypedKeys[1], true, false});
            },
            kOutcomeTimeout));
        EXPECT_TRUE(eventsHandled());
        EXPECT_TRUE(queueEvent(kRecordEnd));
        EXPECT_TRUE(eventsHandled());
    };

    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(DeleteValue(u"tmpmacroevent"));
    recordIntoG2();
    EXPECT_FALSE(ReadValue(u"tmpmacroevent").has_value()) << "a typed key was captured";
    EXPECT_EQ(std::memcmp(StoredSlots().get(), slots_.get(), sizeof(engine::KeySlotTable)), 0)
        << "the stored slot table changed";
    // G2 still holds its key while it is held.
    capture_.clear();
    ASSERT_TRUE(queueEvent(kG2));
    EXPECT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kHeldKey, false, true});
        },
        kOutcomeTimeout))
        << testing::PrintToString(capture_.seen());
    ASSERT_TRUE(queueEvent(kG2 | kReleaseOf));
    EXPECT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kHeldKey, true, true});
        },
        kOutcomeTimeout))
        << "the held key was not released";

    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    ASSERT_EQ(config->waitForExit(10s), 0u);
    recordIntoG2();
    EXPECT_EQ(StepsOf(StoredSlots()->slots[0][1].macro), KeySteps(kTypedKeys));
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG2));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(kTypedKeys, true));
}

// The text of the combo box's chosen item.
std::wstring ChosenText(HWND combo) {
    const auto at = Send(combo, CB_GETCURSEL);
    if (!at || *at < 0) {
        return {};
    }
    wchar_t text[64] = {};
    Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(*at), reinterpret_cast<LPARAM>(text));
    return text;
}

bool Choose(HWND combo, const wchar_t* text) {
    const auto at =
        Send(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    return at && *at >= 0 && Send(combo, CB_SETCURSEL, static_cast<WPARAM>(*at)) == *at;
}

TEST_F(ConfigWindowEndToEnd, AddsAShortcutByNameAndChangesAStepInPlace) {
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    constexpr int kG5 = 4;
    ASSERT_TRUE(PressAndSeeHighlighted(::GetDlgItem(main, kKeyList), kG5));
    HWND editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenMacroEditor(main, editor));
    HWND steps = ::GetDlgItem(editor, kSteps);
    ASSERT_NO_FATAL_FAILURE(DeleteEveryStep(editor));
    ASSERT_TRUE(Choose(::GetDlgItem(editor, kShortcut), L"Copy"));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kAddShortcut), BM_CLICK));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ok")));
    ASSERT_TRUE(Send(::GetDlgItem(editor, kAddText), BM_CLICK));
    ASSERT_EQ(Send(steps, LB_GETCOUNT), 5);  // Copy, O down, O up, K down, K up

    // Each K step chosen in the list shows itself in the step controls and
    // becomes an L step in place.
    HWND key = ::GetDlgItem(editor, kStepKey);
    HWND direction = ::GetDlgItem(editor, kStepDirection);
    const struct {
        int at;
        const wchar_t* shown;
        const wchar_t* after;
    } changes[] = {{3, L"Down", L"L down"}, {4, L"Up", L"L up"}};
    for (const auto& change : changes) {
        ASSERT_TRUE(Send(steps, LB_SETCURSEL, static_cast<WPARAM>(change.at)));
        ASSERT_TRUE(Send(editor, WM_COMMAND, MAKEWPARAM(kSteps, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(steps)));
        EXPECT_EQ(ChosenText(key), L"K");
        EXPECT_EQ(ChosenText(direction), change.shown);
        ASSERT_TRUE(Choose(key, L"L"));
        ASSERT_TRUE(Send(::GetDlgItem(editor, kChangeStep), BM_CLICK));
        wchar_t text[64] = {};
        Send(steps, LB_GETTEXT, static_cast<WPARAM>(change.at), reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, change.after);
    }
    EXPECT_EQ(Send(steps, LB_GETCOUNT), 5);
    Screenshot(editor, "config-key-editor-steps.bmp");
    ASSERT_TRUE(Send(::GetDlgItem(editor, kOk), BM_CLICK));
    ASSERT_TRUE(
        PollUntil([&] { return ::FindWindowW(L"D73ConfigKeyEditor", nullptr) == nullptr; }, 5s));
    ASSERT_TRUE(Send(::GetDlgItem(main, kSave), BM_CLICK));

    const auto table = StoredSlots();
    const engine::KeySlot& g5 = table->slots[0][kG5];
    EXPECT_EQ(g5.action, engine::ActionMacro);
    const std::vector<Step> expected = {
        {194, 0}, {'O', 1}, {'O', 0}, {'L', 1}, {'L', 0}};  // 194: copy
    EXPECT_EQ(StepsOf(g5.macro), expected);
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

std::wstring TextOf(HWND control) {
    wchar_t text[128] = {};
    Send(control, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(ConfigWindowEndToEnd, ShowsTheBacklightLevelTheKeyboardReports) {
    // Nothing recorded yet: the window cannot know the level.
    ASSERT_TRUE(DeleteValue(u"Light"));
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    HWND shown = ::GetDlgItem(main, kBacklight);
    EXPECT_EQ(TextOf(shown), L"Backlight: not known");

    // The keyboard's backlight keys: the window follows each.
    constexpr std::uint32_t kBacklight0 = 0xFA;
    for (const std::uint32_t level : {2u, 0u}) {
        const std::wstring expected = L"Backlight: level " + std::to_wstring(level) + L" of 3";
        ASSERT_TRUE(queueEvent(kBacklight0 + level));
        EXPECT_TRUE(PollUntil([&] { return TextOf(shown) == expected; }, 5s))
            << "shown: " << testing::PrintToString(TextOf(shown));
        // What the agent recorded agrees (eventsHandled() would press a
        // backlight key of its own).
        EXPECT_TRUE(PollUntil([&] { return ReadDword(u"Light") == level; }, 5s));
    }

    // Without a keyboard nobody knows; one attached brings its own level.
    ASSERT_TRUE(commandByte(driver_standin::ControlCommand::SetLightLevel, 3));
    ASSERT_TRUE(command(driver_standin::ControlCommand::Unplug));
    EXPECT_TRUE(PollUntil([&] { return TextOf(shown) == L"Backlight: not known"; }, 5s));
    ASSERT_TRUE(command(driver_standin::ControlCommand::Plug));
    EXPECT_TRUE(PollUntil([&] { return TextOf(shown) == L"Backlight: level 3 of 3"; }, 5s))
        << "shown: " << testing::PrintToString(TextOf(shown));
    Screenshot(main, "config-main-window-backlight.bmp");

    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

TEST_F(ConfigWindowEndToEnd, RefusesToWriteWithTheKeyboardUnplugged) {
    ASSERT_TRUE(command(driver_standin::ControlCommand::Unplug));
    ASSERT_TRUE(PollUntil([] { return ReadDword(u"DevicePlug") == 0u; }, 10s));
    ASSERT_TRUE(eventsHandled());
    const std::vector<std::string> before = transcript();

    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(::PostMessageW(::GetDlgItem(main, kWriteToKeyboard), BM_CLICK, 0, 0));
    // The refusal is a message box of the window's own.
    HWND box = nullptr;
    ASSERT_TRUE(PollUntil(
        [&] {
            box = ::FindWindowW(L"#32770", L"D73 Configuration");
            return box != nullptr && ::GetWindow(box, GW_OWNER) == main;
        },
        5s));
    EXPECT_EQ(transcript(), before) << "a request reached the driver";
    ASSERT_TRUE(::PostMessageW(box, WM_COMMAND, IDOK, 0));
    ASSERT_TRUE(
        PollUntil([] { return ::FindWindowW(L"#32770", L"D73 Configuration") == nullptr; }, 5s));
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

TEST_F(ConfigWindowEndToEnd, TabWalksTheMainWindowInReadingOrderAndWraps) {
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    // The profiles on the left, top to bottom; then the right, row by row.
    ASSERT_NO_FATAL_FAILURE(ExpectTabOrder(main, {kProfileList,
                                                  kProfileName,
                                                  kProfileAdd,
                                                  kProfileRename,
                                                  kProfileDuplicate,
                                                  kProfileDelete,
                                                  kProfileMakeCurrent,
                                                  kLinkedProgram,
                                                  kSwitchLock,
                                                  kModeTabs,
                                                  kKeyList,
                                                  kEditKey,
                                                  kEffectOn,
                                                  kEffectKind,
                                                  kEffectSpeed,
                                                  kEffectColour,
                                                  kScreenSaverOnly,
                                                  kAgentOn,
                                                  kOsdOn,
                                                  kImport,
                                                  kExport,
                                                  kSave,
                                                  kWriteToKeyboard}));
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

TEST_F(ConfigWindowEndToEnd, KeyEditorByKeyboardTabsInReadingOrderEnterKeepsEscapeDrops) {
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(PressAndSeeHighlighted(::GetDlgItem(main, kKeyList), 0));
    // Enter on the G-keys opens the highlighted key's editor; a pause after
    // the play is typed into it, then Enter or Escape from endFrom.
    const auto edit = [&](const std::string& pause, std::uint8_t end, int endFrom = kPostDelay,
                          const std::vector<int>* tabOrder = nullptr) {
        ASSERT_TRUE(TabTo(main, kKeyList));
        Press(VK_RETURN);
        HWND editor = nullptr;
        ASSERT_TRUE(PollUntil(
            [&] {
                editor = ::FindWindowW(L"D73ConfigKeyEditor", nullptr);
                return editor != nullptr && ::IsWindowVisible(editor);
            },
            5s));
        if (tabOrder != nullptr) {
            ASSERT_NO_FATAL_FAILURE(ExpectTabOrder(editor, *tabOrder));
        }
        ASSERT_TRUE(TabTo(editor, kPostDelay));
        // Tab into a field selects its text, so typing replaces it.
        HWND field = ::GetDlgItem(editor, kPostDelay);
        ASSERT_TRUE(PollUntil(
            [&] {
                const auto whole = static_cast<WPARAM>(TextOf(field).size());
                return Send(field, EM_GETSEL) == static_cast<LRESULT>(MAKELONG(0, whole));
            },
            5s))
            << "the field's text is not selected: " << testing::PrintToString(TextOf(field));
        for (const char c : pause) {
            Press(static_cast<std::uint8_t>(c));
        }
        const std::wstring typed(pause.begin(), pause.end());
        ASSERT_TRUE(PollUntil([&] { return TextOf(field) == typed; }, 5s))
            << testing::PrintToString(TextOf(field));
        ASSERT_TRUE(TabTo(editor, endFrom));
        Press(end);
        ASSERT_TRUE(PollUntil(
            [&] { return ::FindWindowW(L"D73ConfigKeyEditor", nullptr) == nullptr; }, 5s));
        // The main window has its focus back where it was.
        ASSERT_TRUE(PollUntil([&] { return FocusOf(main) == ::GetDlgItem(main, kKeyList); }, 5s));
    };
    // G1 plays once: no count of plays, no held key, no program.
    const std::vector<int> order = {
        kAction,        kPlayMode,   kDelayMode, kFixedDelay, kRandomDelay, kPostDelay,
        kSteps,         kText,       kAddText,   kDelayMs,    kAddDelay,    kDeleteStep,
        kRecord,        kStepUp,     kStepDown,  kShortcut,   kAddShortcut, kStepKey,
        kStepDirection, kChangeStep, kOk,        kCancel};
    ASSERT_NO_FATAL_FAILURE(edit("120", VK_RETURN, kPostDelay, &order));
    ASSERT_NO_FATAL_FAILURE(edit("250", VK_ESCAPE));
    // Enter on a button pushes that button.
    ASSERT_NO_FATAL_FAILURE(edit("300", VK_RETURN, kCancel));

    ASSERT_TRUE(Send(::GetDlgItem(main, kSave), BM_CLICK));
    EXPECT_EQ(StoredSlots()->slots[0][0].postDelay, 120);
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

// Memory inside the window's process, for the messages whose argument
// points to a record: the system copies none of these between processes.
class RemoteMemory {
  public:
    RemoteMemory(HWND window, std::size_t size) {
        DWORD id = 0;
        ::GetWindowThreadProcessId(window, &id);
        process_.reset(
            ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id));
        if (process_) {
            address_ = ::VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                        PAGE_READWRITE);
        }
    }
    ~RemoteMemory() {
        if (address_ != nullptr) {
            ::VirtualFreeEx(process_.get(), address_, 0, MEM_RELEASE);
        }
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }
    template <class Record>
    bool write(const Record& record) const {
        return address_ != nullptr &&
               ::WriteProcessMemory(process_.get(), address_, &record, sizeof record, nullptr);
    }
    template <class Record>
    std::optional<Record> read() const {
        Record record{};
        if (address_ == nullptr ||
            !::ReadProcessMemory(process_.get(), address_, &record, sizeof record, nullptr)) {
            return std::nullopt;
        }
        return record;
    }

  private:
    platform::win32::KernelHandle process_;
    void* address_ = nullptr;
};

struct Placed {
    int id = 0;
    RECT rect{};
};

// The window's shown controls and where they are in its client area.
std::vector<Placed> ControlsOf(HWND window) {
    std::vector<Placed> controls;
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) {
            continue;
        }
        Placed placed{::GetDlgCtrlID(child), {}};
        ::GetWindowRect(child, &placed.rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed.rect), 2);
        controls.push_back(placed);
    }
    return controls;
}

bool Near(int scaled, int original, double factor, int slack) {
    return std::abs(scaled - static_cast<int>(std::lround(original * factor))) <= slack;
}

TEST_F(ConfigWindowEndToEnd, FollowsAChangeTo144DpiInSizesFontsAndPlaces) {
    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    HWND keys = ::GetDlgItem(main, kKeyList);
    HWND profiles = ::GetDlgItem(main, kProfileList);
    const std::vector<Placed> before = ControlsOf(main);
    const auto rowHeight = Send(profiles, LB_GETITEMHEIGHT);  // follows the font
    const auto columnWidth = Send(keys, LVM_GETCOLUMNWIDTH, 1);
    ASSERT_TRUE(rowHeight && columnWidth);

    // Moved from the display's 96 DPI to a monitor of 144 DPI: the system
    // suggests 1.5 times the size.
    RECT frame{};
    ASSERT_TRUE(::GetWindowRect(main, &frame));
    const RECT suggested{frame.left, frame.top, frame.left + (frame.right - frame.left) * 3 / 2,
                         frame.top + (frame.bottom - frame.top) * 3 / 2};
    RemoteMemory memory(main, sizeof(RECT));
    ASSERT_TRUE(memory.write(suggested));
    ASSERT_TRUE(Send(main, WM_DPICHANGED, MAKEWPARAM(144, 144), memory.address()));

    RECT now{};
    ASSERT_TRUE(::GetWindowRect(main, &now));
    EXPECT_TRUE(::EqualRect(&now, &suggested));
    EXPECT_TRUE(Near(static_cast<int>(Send(profiles, LB_GETITEMHEIGHT).value_or(0)),
                     static_cast<int>(*rowHeight), 1.5, 2))
        << "row height " << *rowHeight << " became "
        << Send(profiles, LB_GETITEMHEIGHT).value_or(0);
    EXPECT_TRUE(Near(static_cast<int>(Send(keys, LVM_GETCOLUMNWIDTH, 1).value_or(0)),
                     static_cast<int>(*columnWidth), 1.5, 1));

    // Every control but the status line, which keeps to the bottom edge,
    // has 1.5 times its place and size.
    const std::vector<Placed> after = ControlsOf(main);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const RECT& was = before[i].rect;
        const RECT& is = after[i].rect;
        if (after[i].id == kStatus) {
            continue;
        }
        EXPECT_TRUE(Near(is.left, was.left, 1.5, 1) && Near(is.top, was.top, 1.5, 1) &&
                    Near(is.right - is.left, was.right - was.left, 1.5, 1) &&
                    Near(is.bottom - is.top, was.bottom - was.top, 1.5, 1))
            << "control " << after[i].id;
    }

    // Nothing overlaps (the mode tabs hold the G-keys and their button),
    // nothing leaves the window, no button's text is cut.
    RECT client{};
    ::GetClientRect(main, &client);
    const auto onTheTabs = [](int id) { return id == kKeyList || id == kEditKey; };
    RemoteMemory ideal(main, sizeof(SIZE));
    RemoteMemory tab(main, sizeof(RECT));
    ASSERT_TRUE(Send(::GetDlgItem(main, kModeTabs), TCM_GETITEMRECT, 0, tab.address()));
    const RECT tabHeader = tab.read<RECT>().value_or(RECT{});
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Placed& a = after[i];
        RECT inside{};
        EXPECT_TRUE(::IntersectRect(&inside, &a.rect, &client) && ::EqualRect(&inside, &a.rect))
            << "control " << a.id << " leaves the window";
        for (std::size_t j = i + 1; j < after.size(); ++j) {
            const Placed& b = after[j];
            const bool held =
                (a.id == kModeTabs && onTheTabs(b.id)) || (b.id == kModeTabs && onTheTabs(a.id));
            RECT both{};
            EXPECT_TRUE(held || !::IntersectRect(&both, &a.rect, &b.rect))
                << "controls " << a.id << " and " << b.id << " overlap";
        }
        if (onTheTabs(a.id)) {
            const RECT& tabs = std::find_if(after.begin(), after.end(), [](const Placed& p) {
                                   return p.id == kModeTabs;
                               })->rect;
            EXPECT_GE(a.rect.top, tabs.top + tabHeader.bottom) << "control " << a.id;
        }
        wchar_t cls[32] = {};
        ::GetClassNameW(::GetDlgItem(main, a.id), cls, static_cast<int>(std::size(cls)));
        if (_wcsicmp(cls, WC_BUTTONW) == 0) {
            ASSERT_TRUE(ideal.write(SIZE{}));
            Send(::GetDlgItem(main, a.id), BCM_GETIDEALSIZE, 0, ideal.address());
            const SIZE wanted = ideal.read<SIZE>().value_or(SIZE{});
            EXPECT_GT(wanted.cx, 0) << "control " << a.id;
            EXPECT_LE(wanted.cx, a.rect.right - a.rect.left) << "control " << a.id << " is cut";
            EXPECT_LE(wanted.cy, a.rect.bottom - a.rect.top) << "control " << a.id << " is cut";
        }
    }
    Screenshot(main, "config-main-window-144dpi.bmp");
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

// The whole text of a control, however long.
std::wstring WholeTextOf(HWND control) {
    const auto length = Send(control, WM_GETTEXTLENGTH).value_or(0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto got = Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got.value_or(0)));
    return text;
}

// A dialog box of the window's own, once shown: a message box by its title,
// or with no title the file dialog (the one with a file name field).
HWND OwnedDialog(HWND owner, const wchar_t* title = nullptr) {
    constexpr int kFileNameCombo = 0x47C;
    constexpr int kFileNameEdit = 0x480;
    HWND found = nullptr;
    PollUntil(
        [&] {
            for (HWND box = nullptr;
                 (box = ::FindWindowExW(nullptr, box, L"#32770", title)) != nullptr;) {
                const bool fileDialog = ::GetDlgItem(box, kFileNameCombo) != nullptr ||
                                        ::GetDlgItem(box, kFileNameEdit) != nullptr;
                if (::GetWindow(box, GW_OWNER) == owner && ::IsWindowVisible(box) &&
                    (title != nullptr || fileDialog)) {
                    found = box;
                    return true;
                }
            }
            return false;
        },
        10s);
    return found;
}

// Import clicked and the file's name typed into the file dialog, then Open;
// the message box that follows.
HWND ImportFile(HWND main, const std::filesystem::path& file) {
    if (!::PostMessageW(::GetDlgItem(main, kImport), BM_CLICK, 0, 0)) {
        return nullptr;
    }
    HWND open = OwnedDialog(main);
    if (open == nullptr) {
        return nullptr;
    }
    HWND name = ::GetDlgItem(open, 0x47C);
    name = name != nullptr ? name : ::GetDlgItem(open, 0x480);
    Send(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    ::PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(open, IDOK)));
    return OwnedDialog(main, L"Import");
}

// The message box answered with the button, and gone.
bool Answer(HWND box, int button) {
    return ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(box, button))) &&
           PollUntil([&] { return !::IsWindow(box); }, 5s);
}

std::wstring ProfileLine(HWND main) {
    wchar_t text[300] = {};
    Send(::GetDlgItem(main, kProfileList), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(ConfigWindowEndToEnd, ImportShowsWhatWouldChangeAndReplacesOnlyOnOk) {
    // What is stored, as a file; and the same with the profile renamed and
    // G1 in M1 typing another key.
    const std::filesystem::path same =
        std::filesystem::temp_directory_path() / "config_window_same.json";
    const std::filesystem::path changed =
        std::filesystem::temp_directory_path() / "config_window_changed.json";
    const auto exported = RunTool(L"d73ctl.exe", L"export \"" + same.wstring() + L"\"", 60s);
    ASSERT_TRUE(exported && exported->exitCode == 0u);
    std::ifstream in(same, std::ios::binary);
    auto j = nlohmann::ordered_json::parse(in);
    in.close();
    j["profiles"][0]["name"] = "Imported";
    j["profiles"][0]["keys"]["M1"]["G1"]["macro"] = nlohmann::ordered_json::parse(
        R"([{"key": "F16", "down": true}, {"key": "F16", "down": false}])");
    std::ofstream(changed, std::ios::binary | std::ios::trunc) << j.dump(2);

    auto config = agent_process::AgentProcess::start(L"D73Config.exe");
    ASSERT_TRUE(config);
    HWND main = ConfigWindow();
    ASSERT_NE(main, nullptr);
    const std::wstring shownBefore = ProfileLine(main);
    EXPECT_EQ(shownBefore, L"e2e   (current)");

    // A file of what the window holds changes nothing, and says so.
    HWND box = ImportFile(main, same);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(WholeTextOf(::GetDlgItem(box, 0xFFFF)).find(L"changes nothing"), std::wstring::npos);
    EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr) << "nothing to decide";
    ASSERT_TRUE(Answer(box, IDOK));
    EXPECT_EQ(TextOf(main), L"D73 Configuration");

    // The changes listed; Cancel keeps the window as it was.
    box = ImportFile(main, changed);
    ASSERT_NE(box, nullptr);
    const std::wstring question = WholeTextOf(::GetDlgItem(box, 0xFFFF));
    for (const wchar_t* line : {L"\u2022 profile 1 \"Imported\": renamed from \"e2e\"\n",
                                L"\u2022 profile 1 \"Imported\" M1 G1: changed\n"}) {
        EXPECT_NE(question.find(line), std::wstring::npos) << testing::PrintToString(question);
    }
    Screenshot(box, "config-import-question.bmp");
    ASSERT_TRUE(Answer(box, IDCANCEL));
    EXPECT_EQ(ProfileLine(main), shownBefore);
    EXPECT_EQ(TextOf(main), L"D73 Configuration");

    // OK takes the file in as unsaved changes.
    box = ImportFile(main, changed);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(Answer(box, IDOK));
    EXPECT_EQ(ProfileLine(main), L"Imported   (current)");
    EXPECT_EQ(TextOf(main), L"*D73 Configuration");

    std::filesystem::remove(same);
    std::filesystem::remove(changed);
    // Closing asks about the unsaved import; No keeps what is stored.
    ASSERT_TRUE(::PostMessageW(main, WM_CLOSE, 0, 0));
    HWND ask = OwnedDialog(main, L"D73 Configuration");
    ASSERT_NE(ask, nullptr);
    ASSERT_TRUE(Answer(ask, IDNO));
    EXPECT_EQ(config->waitForExit(10s), 0u);
}

}  // namespace
}  // namespace agent_e2e
