/*
 * Runs the configuration window around one configuration held in memory, config_. Handle receives
 * the window's messages and the agent's notices and passes control events to Command; edits change
 * config_ through the config_model functions and end in Changed, which marks them unsaved until
 * Save writes the store and tells the agent to reload. The Fill and Show methods go the other way,
 * from config_ to the controls, and raise filling_ so that Command ignores what the controls
 * report meanwhile. What is shown depends on the selected list row and mode_. ReadStored has to
 * run before the window is created, because Create displays config_ at once.
 */
#include "shipped/config/main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "agent/agent_messages.h"
#include "agent/settings.h"
#include "companions/companion_names.h"
#include "device/device_events.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/registry.h"
#include "shipped/config/backlight_level.h"
#include "shipped/config/control_ids.h"
#include "shipped/config/import_question.h"
#include "shipped/config/json_files.h"
#include "shipped/config/key_editor.h"
#include "shipped/config/key_summary.h"
#include "shipped/config/profile_edits.h"
#include "shipped/config/settings_edits.h"
#include "shipped/profile_formats/agent_client.h"
#include "shipped/profile_formats/settings_store.h"
#include "shipped/win_window/routed_window_proc.h"

namespace {

using namespace config_ids;
using win_ui::Scale;

constexpr UINT_PTR kAgentCheckTimer = 1;
constexpr std::uint32_t kModeKeyFirst = 0xF1;  // the keyboard's M1
constexpr UINT kAgentCheckMs = 2000;
// The G-key list's columns at 96 DPI: key, assignment, live state.
constexpr int kKeyColumnWidths[] = {50, 330, 90};
const std::wstring kTitle = L"D73 Configuration";

// Widens byte by byte, so the messages passed in have to be ASCII to read correctly.
std::wstring Wide(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// "DevicePlug" is the agent's own record of an attached keyboard.
bool KeyboardAttached() {
    const auto key =
        platform::RegistryKey::open(engine::kSettingsKeyPath, platform::reg_access::kRead);
    std::uint32_t plugged = 0;
    if (!key) {
        return false;
    }
    const auto result =
        key.query(agent::kDevicePlugValue, std::as_writable_bytes(std::span(&plugged, 1)));
    // Only a four-byte value of 1 counts as attached. A missing value, another size or a failed
    // query reads as no keyboard, like a settings key that does not open.
    return result.status == platform::RegStatus::Success && result.size == 4 && plugged == 1;
}

}  // namespace

bool MainWindow::Register() {
    const std::wstring cls = win_ui::Wide(companions::kConfigProgramClass);
    WNDCLASSEXW wc =
        win_window::RoutedWindowClass<MainWindow, &MainWindow::hwnd_, &MainWindow::Handle>(
            GetModuleHandleW(nullptr), cls.c_str());
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // A system colour brush belongs to the system, so nothing here has to free it.
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    return RegisterClassExW(&wc) != 0;
}

HWND MainWindow::Open(int show) {
    auto window = std::make_unique<MainWindow>();
    // The agent finds the window by its class as soon as it exists and
    // drops a notice it does not answer within 50 ms: the store is read
    // before, and nothing slow stands between the window and its loop.
    window->ReadStored();
    const std::wstring cls = win_ui::Wide(companions::kConfigProgramClass);
    // WM_CREATE is handled inside this call, so Create has built and filled the controls by the
    // time it returns. The last argument hands over the object whose Handle gets the messages.
    HWND hwnd = CreateWindowExW(0, cls.c_str(), kTitle.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                GetModuleHandleW(nullptr), window.get());
    if (hwnd != nullptr) {
        // The layout's size at the monitor's DPI, frame included.
        const UINT dpi = GetDpiForWindow(hwnd);
        // The window is created at a default size because its DPI is known only once it stands on
        // a monitor. At 144 DPI the client area becomes 1158 by 780, and the frame is added around
        // that. The resize sends WM_SIZE, which lays the controls out again.
        RECT frame{0, 0, Scale(772, dpi), Scale(520, dpi)};
        AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
        SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (hwnd == nullptr) {
        return nullptr;
    }
    // The window owns itself from here: WM_NCDESTROY deletes it.
    window.release();
    // The message loop is not running yet, so a notice that arrived during creation is answered
    // here instead of waiting for it.
    win_ui::AnswerWaitingSenders();
    ShowWindow(hwnd, show);
    return hwnd;
}

// The first switch takes the system's messages and returns from each case it handles. What it does
// not know goes on to the second switch, for the agent's notices, and from there to
// DefWindowProcW.
LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            Create();
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
        case WM_DPICHANGED: {
            // Has to come first: the font, the column widths and Layout all scale by dpi_.
            dpi_ = HIWORD(wParam);
            font_.ForDpi(dpi_);
            win_ui::SetFontOfChildren(hwnd_, font_.get());
            for (int c = 0; c < static_cast<int>(std::size(kKeyColumnWidths)); ++c) {
                // Column widths are stored in pixels, so a new font alone would leave them at the
                // old scale.
                ListView_SetColumnWidth(Item(kKeyList), c, Scale(kKeyColumnWidths[c], dpi_));
            }
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            // Set just for the SetWindowPos call below. That call sends WM_GETMINMAXINFO, whose
            // handler lets this size through; once it is reset, the ordinary limits hold again.
            suggestedSize_ = {suggested->right - suggested->left,
                              suggested->bottom - suggested->top};
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggestedSize_->x,
                         suggestedSize_->y, SWP_NOZORDER | SWP_NOACTIVATE);
            suggestedSize_.reset();
            // Places scale even when the size stays.
            Layout();
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;
        }
        case WM_ACTIVATE:
            focus_.Activate(hwnd_, wParam, Item(kProfileList));
            return 0;
        case DM_GETDEFID:
            // Enter on the G-keys opens the chosen key's editor.
            return win_ui::DefaultButton(hwnd_, GetFocus() == Item(kKeyList) ? kEditKey : kSave);
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {Scale(600, dpi_), Scale(400, dpi_)};
            // The size the system suggests for a new DPI is taken whole,
            // even where it passes the largest size for the old screen.
            if (suggestedSize_) {
                info->ptMaxTrackSize.x = std::max(info->ptMaxTrackSize.x, suggestedSize_->x);
                info->ptMaxTrackSize.y = std::max(info->ptMaxTrackSize.y, suggestedSize_->y);
            }
            return 0;
        }
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The tab control sends this when the player changes the tab, not after
            // TabCtrl_SetCurSel. Code that sets the tab itself therefore has to refill the keys
            // and the lighting on its own.
            if (header->idFrom == kModeTabs && header->code == TCN_SELCHANGE) {
                mode_ = static_cast<std::uint32_t>(TabCtrl_GetCurSel(Item(kModeTabs)));
                FillKeys();
                FillLighting();
            } else if (header->idFrom == kKeyList && header->code == NM_DBLCLK) {
                EditKey();
            }
            return 0;
        }
        case WM_HSCROLL:
            // A track bar reports through WM_HSCROLL, with its handle in lParam, and so bypasses
            // Command and its filling_ check; the check is repeated here.
            if (reinterpret_cast<HWND>(lParam) == Item(kEffectSpeed) && !filling_) {
                StoreLighting();
            }
            return 0;
        case WM_TIMER:
            // Looks for the agent again at each tick, so the status line follows an agent that
            // starts or stops within about two seconds.
            ShowStatus();
            return 0;
        case WM_CLOSE:
            // The window stays open when the player cancels or when saving fails, so unsaved edits
            // are not lost.
            if (ConfirmClose()) {
                DestroyWindow(hwnd_);
            }
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd_, kAgentCheckTimer);
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            // The window's last message: the object goes with it.
            const HWND hwnd = hwnd_;
            // Cleared before the delete so that no later message can reach the freed object. The
            // handle was copied to a local because hwnd_ goes with the object, and DefWindowProcW
            // still needs it.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete this;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    // The agent's notices: it delivers them only to a window that answers
    // the query with 8.
    switch (message) {
        case companions::WM_CONFIG_QUERY:
            return companions::kConfigProgramReady;
        case companions::WM_CONFIG_PROGRESS:
            SendMessageW(Item(kProgress), PBM_SETPOS, wParam, 0);
            notice_ = L"Writing to the keyboard: " + std::to_wstring(wParam) + L" %";
            ShowStatus();
            // Paints at once. During WriteToKeyboard the thread is waiting in a send, where sent
            // messages are handled but WM_PAINT is not fetched, so the new figure would otherwise
            // not appear until the end.
            UpdateWindow(hwnd_);
            return 0;
        case companions::WM_CONFIG_DEVICE_EVENT:
            DeviceEvent(static_cast<std::uint32_t>(wParam));
            return 0;
        case companions::WM_CONFIG_MACRO_STATE:
            // The low byte is the key's index, 0 for G1 to 5 for G6. The test keeps a larger
            // number from indexing past playing_.
            if ((wParam & 0xFF) < 6) {
                playing_[wParam & 0xFF] = lParam != 0;
                FillKeys();
            }
            return 0;
        case companions::WM_CONFIG_DEVICE_PRESENCE:
            devicePresent_ = wParam == 1 ? 1 : 0;
            // The agent records the attached keyboard's level before it
            // sends this notice.
            backlight_ = profile_formats::ReadBacklightLevel();
            ShowStatus();
            ShowBacklight();
            return 0;
        case companions::WM_CONFIG_PROFILE_CHANGED:
        case companions::WM_CONFIG_MACRO_RECORDED:
            // The agent changed the store; unsaved edits are not thrown away.
            if (!dirty_) {
                // Reading the store again also takes over its current profile and mode, so the
                // selected row and the tab may change here.
                LoadStored();
            } else {
                notice_ = message == companions::WM_CONFIG_PROFILE_CHANGED
                              ? L"The agent switched profile; your unsaved changes are kept."
                              : L"A macro was recorded; saving now would replace it.";
                ShowStatus();
            }
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// Builds the controls, fills them from config_ and then places them. The controls get no position
// here; Layout sets it by id, so a new control needs an entry in both methods.
void MainWindow::Create() {
    dpi_ = GetDpiForWindow(hwnd_);
    font_.ForDpi(dpi_);
    HFONT f = font_.get();
    // The agent may already ask whether the window is ready for a notice.
    auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id, DWORD ex = 0) {
        win_ui::AnswerWaitingSenders();
        return win_ui::Child(hwnd_, cls, text, style, id, f, ex);
    };
    // The plain numbers 900 to 903 are the captions' ids; Layout uses the same numbers to place
    // them.
    child(WC_STATICW, L"Profiles", 0, 900);
    // The list has no sorting style, so a row's number is the profile's index. Profile() and the
    // LB_SETCURSEL calls rely on that.
    child(WC_LISTBOXW, L"", WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
          kProfileList);
    HWND name = child(WC_EDITW, L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kProfileName);
    // The stored field needs one unit for its terminator, so the player cannot type more than
    // fits.
    SendMessageW(name, EM_SETLIMITTEXT, engine::kTextUnits - 1, 0);
    child(WC_BUTTONW, L"Add", WS_TABSTOP, kProfileAdd);
    child(WC_BUTTONW, L"Rename", WS_TABSTOP, kProfileRename);
    child(WC_BUTTONW, L"Duplicate", WS_TABSTOP, kProfileDuplicate);
    child(WC_BUTTONW, L"Delete", WS_TABSTOP, kProfileDelete);
    child(WC_BUTTONW, L"Make current", WS_TABSTOP, kProfileMakeCurrent);
    child(WC_STATICW, L"Switch to it for this program:", 0, 901);
    HWND linked = child(WC_EDITW, L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kLinkedProgram);
    SendMessageW(linked, EM_SETLIMITTEXT, engine::kTextUnits - 1, 0);
    child(WC_BUTTONW, L"Stay on this profile", WS_TABSTOP | BS_AUTOCHECKBOX, kSwitchLock);

    // The key list lies over the tab control as its sibling, not as its child. WS_CLIPSIBLINGS
    // keeps the tab control from painting over it.
    HWND tabs = child(WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, kModeTabs);
    for (int m = 0; m < 3; ++m) {
        std::wstring label = L"M" + std::to_wstring(m + 1);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = label.data();
        TabCtrl_InsertItem(tabs, m, &item);
    }
    HWND keys =
        child(WC_LISTVIEWW, L"",
              WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, kKeyList);
    ListView_SetExtendedListViewStyle(keys, LVS_EX_FULLROWSELECT);
    const wchar_t* columns[] = {L"Key", L"Assignment", L"Now"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(columns[c]);
        column.cx = Scale(kKeyColumnWidths[c], dpi_);
        ListView_InsertColumn(keys, c, &column);
    }
    // The six rows are inserted once and stay. FillKeys just rewrites their second and third
    // columns, so row k has to remain key k.
    for (int k = 0; k < 6; ++k) {
        std::wstring label = L"G" + std::to_wstring(k + 1);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = k;
        item.pszText = label.data();
        ListView_InsertItem(keys, &item);
    }
    child(WC_BUTTONW, L"Edit key\u2026", WS_TABSTOP, kEditKey);

    child(WC_BUTTONW, L"Lighting effect in this mode", WS_TABSTOP | BS_AUTOCHECKBOX, kEffectOn);
    child(WC_STATICW, L"Kind", 0, 902);
    child(WC_EDITW, L"", WS_BORDER | WS_TABSTOP | ES_NUMBER, kEffectKind);
    child(WC_STATICW, L"Speed", 0, 903);
    HWND speed = child(TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_AUTOTICKS, kEffectSpeed);
    // The slider's positions 0 to 10 are the lighting's speedIndex as it stands, with no
    // conversion either way.
    SendMessageW(speed, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    child(WC_BUTTONW, L"Colour\u2026", WS_TABSTOP, kEffectColour);
    child(WC_BUTTONW, L"Only while the screen saver runs", WS_TABSTOP | BS_AUTOCHECKBOX,
          kScreenSaverOnly);
    child(WC_STATICW, L"", SS_LEFTNOWORDWRAP, kBacklight);
    child(WC_BUTTONW, L"G-keys on (the agent carries out assignments)",
          WS_TABSTOP | BS_AUTOCHECKBOX, kAgentOn);
    child(WC_BUTTONW, L"Show profile and mode changes on screen", WS_TABSTOP | BS_AUTOCHECKBOX,
          kOsdOn);
    // Tab follows the order of creation: Import and Export stand above Save.
    child(WC_BUTTONW, L"Import\u2026", WS_TABSTOP, kImport);
    child(WC_BUTTONW, L"Export\u2026", WS_TABSTOP, kExport);
    child(WC_BUTTONW, L"Save", WS_TABSTOP | BS_DEFPUSHBUTTON, kSave);
    child(WC_BUTTONW, L"Write to keyboard", WS_TABSTOP, kWriteToKeyboard);
    child(PROGRESS_CLASSW, L"", 0, kProgress);
    child(WC_STATICW, L"", SS_LEFTNOWORDWRAP, kStatus);

    win_ui::AnswerWaitingSenders();
    // All controls exist by now, as ShowStored needs: it fills the lists, boxes and status line,
    // and later steps read the list selection back.
    ShowStored();
    win_ui::AnswerWaitingSenders();
    SetTimer(hwnd_, kAgentCheckTimer, kAgentCheckMs, nullptr);
    Layout();
}

// Positions are written for 96 DPI and scaled one by one, so at 144 DPI an x of 248 becomes 372.
// They do not depend on the window's size, except for the status line at the end.
void MainWindow::Layout() {
    auto place = [&](int id, int x, int y, int w, int h) {
        MoveWindow(Item(id), Scale(x, dpi_), Scale(y, dpi_), Scale(w, dpi_), Scale(h, dpi_), TRUE);
    };
    place(900, 12, 12, 200, 18);
    place(kProfileList, 12, 32, 220, 230);
    place(kProfileName, 12, 270, 220, 22);
    place(kProfileAdd, 12, 298, 108, 26);
    place(kProfileRename, 124, 298, 108, 26);
    place(kProfileDuplicate, 12, 328, 108, 26);
    place(kProfileDelete, 124, 328, 108, 26);
    place(kProfileMakeCurrent, 12, 358, 220, 26);
    place(901, 12, 394, 230, 18);
    place(kLinkedProgram, 12, 414, 220, 22);
    place(kSwitchLock, 12, 442, 220, 22);

    place(kModeTabs, 248, 12, 510, 250);
    place(kKeyList, 258, 42, 490, 176);
    place(kEditKey, 258, 226, 120, 26);
    place(kEffectOn, 248, 272, 250, 22);
    place(902, 500, 275, 40, 18);
    place(kEffectKind, 540, 272, 50, 22);
    place(903, 248, 303, 50, 18);
    place(kEffectSpeed, 300, 298, 200, 28);
    place(kEffectColour, 510, 300, 90, 26);
    place(kScreenSaverOnly, 248, 330, 300, 22);
    place(kBacklight, 600, 275, 158, 18);
    place(kAgentOn, 248, 366, 400, 22);
    place(kOsdOn, 248, 392, 400, 22);
    place(kSave, 248, 430, 100, 28);
    place(kWriteToKeyboard, 356, 430, 140, 28);
    place(kProgress, 506, 434, 252, 20);
    place(kImport, 658, 364, 100, 26);
    place(kExport, 658, 394, 100, 26);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Follows the window: it sits 28 units above the lower edge and leaves 12 units free on each
    // side.
    MoveWindow(Item(kStatus), Scale(12, dpi_), client.bottom - Scale(28, dpi_),
               client.right - Scale(24, dpi_), Scale(20, dpi_), TRUE);
}

// Reading and showing are separate because Open has to read before there is a window; ReadStored
// therefore touches no control.
void MainWindow::LoadStored() {
    ReadStored();
    ShowStored();
}

void MainWindow::ReadStored() {
    std::string error;
    if (auto stored = profile_formats::ReadConfiguration(error)) {
        config_ = std::move(*stored);
    } else {
        // The code below and the Fill methods work on config_.config, so a failed read still has
        // to end in a complete new configuration.
        config_ = profile_formats::Configuration{};
        config_model::NewConfiguration(config_);
        notice_ = L"Nothing is stored yet: saving creates the settings.";
    }
    // From here on currentProfile has a value inside the list, and ShowStored dereferences it
    // without asking. With 3 profiles, a stored 3 becomes 0, since 0 to 2 are valid.
    if (!config_.currentProfile ||
        *config_.currentProfile >= engine::ClampedProfileCount(*config_.config)) {
        config_.currentProfile = 0;
    }
    // Without a usable stored mode, mode_ keeps the value it had.
    if (config_.currentMode && *config_.currentMode < engine::kModes) {
        mode_ = *config_.currentMode;
    }
    dirty_ = false;
    devicePresent_ = KeyboardAttached() ? 1 : 0;
    backlight_ = profile_formats::ReadBacklightLevel();
}

void MainWindow::ShowStored() {
    TabCtrl_SetCurSel(Item(kModeTabs), static_cast<int>(mode_));
    FillProfiles();
    // Replaces the row FillProfiles restored with the current profile. It has to stand before
    // FillProfileDetails, which reads the selected row.
    SendMessageW(Item(kProfileList), LB_SETCURSEL, *config_.currentProfile, 0);
    FillProfileDetails();
    filling_ = true;
    CheckDlgButton(hwnd_, kAgentOn,
                   config_.config->agentDisabled == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd_, kOsdOn, config_.config->osdEnabled != 0 ? BST_CHECKED : BST_UNCHECKED);
    filling_ = false;
    ShowStatus();
    ShowBacklight();
}

// The profile being edited is the selected row, which need not be the one the agent uses. With no
// selection, or a row past the profile count, the current profile takes its place.
std::uint32_t MainWindow::Profile() const {
    const auto at = SendMessageW(Item(kProfileList), LB_GETCURSEL, 0, 0);
    const std::uint32_t count = engine::ClampedProfileCount(*config_.config);
    return at == LB_ERR || static_cast<std::uint32_t>(at) >= count
               ? config_.currentProfile.value_or(0)
               : static_cast<std::uint32_t>(at);
}

void MainWindow::FillProfiles() {
    HWND list = Item(kProfileList);
    // Remembered because the reset below drops the selection.
    const auto selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const std::uint32_t count = engine::ClampedProfileCount(*config_.config);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::wstring line = win_ui::Wide(engine::TextView(config_.config->profiles[i].name).view());
        if (i == config_.currentProfile) {
            line += L"   (current)";
        }
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    const auto at = selected == LB_ERR ? config_.currentProfile.value_or(0)
                                       : static_cast<std::uint32_t>(selected);
    // The old row is capped at the last one: if row 3 was selected and 3 profiles are left, row 2
    // is chosen. LB_SETCURSEL sends no LBN_SELCHANGE, so a caller that needs the details refreshed
    // calls FillProfileDetails itself.
    SendMessageW(list, LB_SETCURSEL, std::min(at, count - 1), 0);
}

void MainWindow::FillProfileDetails() {
    // Setting an edit control's text sends EN_CHANGE. Without the flag Command would store the
    // linked program back and mark the configuration as changed just because another profile was
    // selected.
    filling_ = true;
    const engine::ProfileRecord& p = config_.config->profiles[Profile()];
    SetWindowTextW(Item(kProfileName), win_ui::Wide(engine::TextView(p.name).view()).c_str());
    SetWindowTextW(Item(kLinkedProgram),
                   win_ui::Wide(engine::TextView(p.linkedProgram).view()).c_str());
    CheckDlgButton(hwnd_, kSwitchLock, p.switchLock != 0 ? BST_CHECKED : BST_UNCHECKED);
    filling_ = false;
    FillKeys();
    FillLighting();
}

void MainWindow::FillKeys() {
    // Reads the selected profile and the mode in mode_, so it has to run again after either
    // changes, and after playing_ or pressed_ does.
    const engine::KeySlotTable& table = config_model::TableOf(config_, Profile());
    const bool current = Profile() == config_.currentProfile;
    HWND list = Item(kKeyList);
    for (int k = 0; k < 6; ++k) {
        std::wstring summary = win_ui::Wide(config_model::KeySummary(table.slots[mode_][k]));
        // The list view copies the text during the call, so a local string is enough; data() gives
        // the non-const pointer the macro asks for.
        ListView_SetItemText(list, k, 1, summary.data());
        // Live state is the current profile's: the agent plays only that one.
        std::wstring now = !current                                ? L""
                           : playing_[static_cast<std::size_t>(k)] ? L"playing"
                           : pressed_[static_cast<std::size_t>(k)] ? L"pressed"
                                                                   : L"";
        ListView_SetItemText(list, k, 2, now.data());
    }
}

void MainWindow::FillLighting() {
    // Setting the kind sends EN_CHANGE, which leads to StoreLighting. At that moment the slider
    // still shows the mode left behind, and its speed would be written into the new mode.
    // FillLighting lowers the flag on its way out, so a caller must not count on it staying
    // raised.
    filling_ = true;
    const config_model::Lighting light = config_model::LightingOf(config_, Profile(), mode_);
    CheckDlgButton(hwnd_, kEffectOn, light.effectOn ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(hwnd_, kEffectKind, light.kind, FALSE);
    SendMessageW(Item(kEffectSpeed), TBM_SETPOS, TRUE, static_cast<LPARAM>(light.speedIndex));
    CheckDlgButton(hwnd_, kScreenSaverOnly, light.screenSaverOnly ? BST_CHECKED : BST_UNCHECKED);
    filling_ = false;
}

void MainWindow::ShowStatus() {
    // Looked up afresh on each call, since the agent can come and go while the window is open.
    agentRunning_ = profile_formats::AgentClient::Find().has_value();
    std::wstring status =
        agentRunning_ ? L"Agent running" : L"Agent not running (editing still works)";
    status += devicePresent_ == 1 ? L" \u00b7 keyboard attached" : L" \u00b7 no keyboard";
    if (dirty_) {
        status += L" \u00b7 unsaved changes";
    }
    if (!notice_.empty()) {
        status += L" \u00b7 " + notice_;
    }
    SetWindowTextW(Item(kStatus), status.c_str());
    // The star in the title follows dirty_, so code that changes dirty_ has to call ShowStatus
    // afterwards.
    SetWindowTextW(hwnd_, (dirty_ ? L"*" + kTitle : kTitle).c_str());
}

void MainWindow::ShowBacklight() {
    const std::wstring text =
        win_ui::Wide(config_model::BacklightText(backlight_, devicePresent_ == 1));
    SetWindowTextW(Item(kBacklight), text.c_str());
}

void MainWindow::Changed() {
    // Called after an edit has reached config_. From then on closing asks first, and the agent's
    // store notices no longer reload over the edits.
    dirty_ = true;
    ShowStatus();
}

void MainWindow::Refuse(const std::string& why) {
    MessageBoxW(hwnd_, Wide(why).c_str(), kTitle.c_str(), MB_OK | MB_ICONINFORMATION);
}

void MainWindow::Command(int id, int code) {
    // Drops what the controls report while a Fill or Show method is setting them.
    if (filling_) {
        return;
    }
    switch (id) {
        case kProfileList:
            if (code == LBN_SELCHANGE) {
                FillProfileDetails();
            }
            break;
        case kProfileAdd:
        case kProfileRename:
        case kProfileDuplicate:
        case kProfileDelete:
        case kProfileMakeCurrent:
            ProfileCommand(id);
            break;
        case kLinkedProgram:
            // Stores the text at every change rather than when the field is left, so Save finds
            // config_ up to date whichever way it is reached.
            if (code == EN_CHANGE) {
                config_model::SetLinkedProgram(config_, Profile(),
                                               win_ui::Units(win_ui::TextOf(Item(kLinkedProgram))));
                Changed();
            }
            break;
        case kSwitchLock:
            // An automatic check box has already switched when its click arrives, so this reads
            // the new state. The same holds for the other boxes.
            config_model::SetSwitchLock(config_, Profile(),
                                        IsDlgButtonChecked(hwnd_, kSwitchLock) == BST_CHECKED);
            Changed();
            break;
        case kEditKey:
            EditKey();
            break;
        case kEffectOn:
        case kScreenSaverOnly:
            StoreLighting();
            break;
        case kEffectKind:
            if (code == EN_CHANGE) {
                StoreLighting();
            }
            break;
        case kEffectColour: {
            // The dialog reads and writes these 16 colours. Being static, they keep the player's
            // own colours for the next opening while the program runs.
            static COLORREF custom[16]{};
            CHOOSECOLORW choose{};
            choose.lStructSize = sizeof choose;
            choose.hwndOwner = hwnd_;
            choose.rgbResult = config_model::LightingOf(config_, Profile(), mode_).colour;
            choose.lpCustColors = custom;
            choose.Flags = CC_RGBINIT | CC_FULLOPEN;
            if (ChooseColorW(&choose)) {
                // The dialog runs its own message loop, in which the agent's notices are still
                // handled, so the lighting is read again rather than kept from before it opened.
                config_model::Lighting light = config_model::LightingOf(config_, Profile(), mode_);
                light.colour = choose.rgbResult;  // COLORREF is the record's 0x00BBGGRR
                config_model::SetLighting(config_, Profile(), mode_, light);
                Changed();
            }
            break;
        }
        case kAgentOn:
            config_model::SetAgentEnabled(config_,
                                          IsDlgButtonChecked(hwnd_, kAgentOn) == BST_CHECKED);
            Changed();
            break;
        case kOsdOn:
            config_model::SetOsdEnabled(config_, IsDlgButtonChecked(hwnd_, kOsdOn) == BST_CHECKED);
            Changed();
            break;
        case kSave:
            Save();
            break;
        case kWriteToKeyboard:
            WriteToKeyboard();
            break;
        case kImport:
        case kExport:
            ImportOrExport(id == kImport);
            break;
        default:
            break;
    }
}

void MainWindow::ProfileCommand(int id) {
    const std::uint32_t at = Profile();
    const std::u16string name = win_ui::Units(win_ui::TextOf(Item(kProfileName)));
    // The config_model calls return an empty string on success and the reason otherwise, which is
    // shown to the player below.
    std::string why;
    std::uint32_t select = at;
    switch (id) {
        case kProfileAdd:
            why = config_model::AddProfile(config_, name);
            // A new profile goes to the end: added to three, it has index 3. After a refusal the
            // value is not used.
            select = config_.config->profileCount - 1;
            break;
        case kProfileRename:
            why = config_model::RenameProfile(config_, at, name);
            break;
        case kProfileDuplicate: {
            // With the name field untouched, a duplicate of "Office" is called "Office copy"; a
            // different text in the field is taken as it is.
            const std::u16string copy =
                name == engine::TextView(config_.config->profiles[at].name).view() ? name + u" copy"
                                                                                   : name;
            why = config_model::DuplicateProfile(config_, at, copy);
            select = config_.config->profileCount - 1;
            break;
        }
        case kProfileDelete: {
            const std::wstring question =
                L"Delete the profile \u201c" +
                win_ui::Wide(engine::TextView(config_.config->profiles[at].name).view()) +
                L"\u201d and its keys?";
            if (MessageBoxW(hwnd_, question.c_str(), kTitle.c_str(), MB_YESNO | MB_ICONQUESTION) !=
                IDYES) {
                return;
            }
            why = config_model::DeleteProfile(config_, at);
            // The row above takes over: deleting 2 selects 1. Deleting 0 keeps row 0, where the
            // next profile has moved up.
            select = at > 0 ? at - 1 : 0;
            break;
        }
        // Of the ids Command passes on, this leaves kProfileMakeCurrent.
        default:
            why = config_model::SelectProfile(config_, at);
            break;
    }
    if (!why.empty()) {
        Refuse(why);
        return;
    }
    // The order counts: the rows are rebuilt, then the wanted one is chosen, and only then are the
    // details read from that choice.
    FillProfiles();
    SendMessageW(Item(kProfileList), LB_SETCURSEL, select, 0);
    FillProfileDetails();
    Changed();
}

void MainWindow::StoreLighting() {
    // Starts from the stored lighting, because the colour has no control to be read from and would
    // otherwise be lost.
    config_model::Lighting light = config_model::LightingOf(config_, Profile(), mode_);
    light.effectOn = IsDlgButtonChecked(hwnd_, kEffectOn) == BST_CHECKED;
    light.screenSaverOnly = IsDlgButtonChecked(hwnd_, kScreenSaverOnly) == BST_CHECKED;
    // Raised to 0 before the cast, since -1 as an unsigned number would be 4294967295.
    light.kind = static_cast<std::uint32_t>(std::max(0, win_ui::IntOf(Item(kEffectKind), 0)));
    light.speedIndex =
        static_cast<std::uint32_t>(SendMessageW(Item(kEffectSpeed), TBM_GETPOS, 0, 0));
    config_model::SetLighting(config_, Profile(), mode_, light);
    Changed();
}

void MainWindow::EditKey() {
    // Starting at -1 searches from the first row; the result is -1 when no key is selected.
    const int key = ListView_GetNextItem(Item(kKeyList), -1, LVNI_SELECTED);
    if (key < 0 || key > 5) {
        return;
    }
    engine::KeySlot& slot = config_model::TableOf(config_, Profile()).slots[mode_][key];
    // The indices count from 0 and the labels from 1: key 2 in mode 0 reads "G3 in M1".
    const std::wstring title =
        L"G" + std::to_wstring(key + 1) + L" in M" + std::to_wstring(mode_ + 1) + L" \u2013 " +
        win_ui::Wide(engine::TextView(config_.config->profiles[Profile()].name).view());
    if (key_editor::Edit(hwnd_, title.c_str(), slot)) {
        FillKeys();
        Changed();
    }
}

// The result tells whether the store was written, not whether the agent answered: an agent that is
// absent or silent only changes the notice. ConfirmClose and WriteToKeyboard go on only after
// true.
bool MainWindow::Save() {
    std::string error;
    if (!profile_formats::WriteConfiguration(config_, error)) {
        Refuse("Could not save: " + error);
        return false;
    }
    // Cleared only after a successful write, so a failed one leaves the edits marked unsaved.
    dirty_ = false;
    notice_.clear();
    if (const auto agent = profile_formats::AgentClient::Find()) {
        notice_ = agent->Send(agent::WM_RELOAD_PROFILES, 0, 0)
                      ? L"Saved; the agent uses it now."
                      : L"Saved; the agent did not answer.";
    } else {
        notice_ = L"Saved; the agent takes it on when it starts.";
    }
    FillProfiles();
    ShowStatus();
    return true;
}

void MainWindow::WriteToKeyboard() {
    // Asks the registry anew instead of relying on devicePresent_. These checks stand before
    // saving, so a write that cannot start does not store the edits either.
    if (!KeyboardAttached()) {
        MessageBoxW(hwnd_, L"No keyboard is attached, so there is nothing to write to.",
                    kTitle.c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const auto agent = profile_formats::AgentClient::Find();
    if (!agent) {
        MessageBoxW(hwnd_, L"The agent is not running; it writes profiles into the keyboard.",
                    kTitle.c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The agent writes what is stored, so unsaved edits are saved first.
    if (dirty_ && !Save()) {
        // Save has already shown the reason. Going on would put the older stored version into the
        // keyboard.
        return;
    }
    SendMessageW(Item(kProgress), PBM_SETPOS, 0, 0);
    EnableWindow(Item(kWriteToKeyboard), FALSE);
    // The agent's progress arrives as sent messages, which are handled while
    // this send waits.
    const auto answer = agent->Send(agent::WM_WRITE_PROFILE_TO_DEVICE, Profile(), 0,
                                    profile_formats::kWriteProfileTimeoutMs);
    EnableWindow(Item(kWriteToKeyboard), TRUE);
    // Replaces the percentage that the progress notices left in notice_ during the send.
    notice_ =
        answer ? L"Written to the keyboard." : L"The agent did not finish writing to the keyboard.";
    ShowStatus();
}

void MainWindow::ImportOrExport(bool import) {
    wchar_t file[MAX_PATH] = L"d73-profiles.json";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    // Pairs of a label and a pattern, each ended by a null; the literal's own terminator adds the
    // second null that ends the list.
    dialog.lpstrFilter = L"Profiles (*.json)\0*.json\0All files\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"json";
    if (import) {
        // The name above is a suggestion for exporting; an import starts with an empty field.
        file[0] = L'\0';
        dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        if (!GetOpenFileNameW(&dialog)) {
            return;
        }
        std::string error;
        // The file is read into an object of its own, so a bad file or a Cancel below leaves
        // config_ as it was.
        auto imported = config_model::ImportFile(std::filesystem::path(file), error);
        if (!imported) {
            Refuse("This file cannot be imported: " + error);
            return;
        }
        // Nothing is replaced before the player has seen what would change.
        const auto question = config_model::ImportQuestion(config_, *imported);
        if (!question) {
            MessageBoxW(hwnd_,
                        L"This file holds the same profiles and settings as the window: "
                        L"importing it changes nothing.",
                        L"Import", MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (MessageBoxW(hwnd_, win_ui::Wide(*question).c_str(), L"Import",
                        MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
            return;
        }
        // Taken as unsaved edits: Save stores them, closing asks.
        config_ = std::move(*imported);
        // The same rule as in ReadStored: the imported configuration may name no current profile
        // or one outside its list, and later code needs a valid one.
        if (!config_.currentProfile ||
            *config_.currentProfile >= engine::ClampedProfileCount(*config_.config)) {
            config_.currentProfile = 0;
        }
        if (config_.currentMode && *config_.currentMode < engine::kModes) {
            mode_ = *config_.currentMode;
            TabCtrl_SetCurSel(Item(kModeTabs), static_cast<int>(mode_));
        }
        // Without a selection FillProfiles falls back to the imported current profile. Otherwise
        // it would keep the old row number, which may stand for a different profile now.
        SendMessageW(Item(kProfileList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        FillProfiles();
        FillProfileDetails();
        filling_ = true;
        CheckDlgButton(hwnd_, kAgentOn,
                       config_.config->agentDisabled == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hwnd_, kOsdOn,
                       config_.config->osdEnabled != 0 ? BST_CHECKED : BST_UNCHECKED);
        filling_ = false;
        notice_ = L"Imported; Save to use it.";
        Changed();
        return;
    }
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    // Exports config_ as the window shows it, unsaved edits included. dirty_ stays as it is,
    // because an export does not put anything into the store.
    if (const std::string why = config_model::ExportFile(config_, std::filesystem::path(file));
        !why.empty()) {
        Refuse("Could not export: " + why);
        return;
    }
    notice_ = L"Exported.";
    ShowStatus();
}

bool MainWindow::ConfirmClose() {
    if (!dirty_) {
        return true;
    }
    switch (MessageBoxW(hwnd_, L"Save your changes before closing?", kTitle.c_str(),
                        MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            // A failed save returns false, so the window stays open with the edits.
            return Save();
        case IDNO:
            return true;
        // Cancel and Escape both end here and keep the window open.
        default:
            return false;
    }
}

void MainWindow::DeviceEvent(std::uint32_t code) {
    // The agent sends the event before it records the level: the event
    // itself says it.
    if (const auto level = config_model::BacklightOfEvent(code)) {
        // The level is taken from the event; reading the stored one at this point could still give
        // the previous level.
        backlight_ = level;
        ShowBacklight();
        return;
    }
    // Press and release of one key differ only in this bit, so it is split off before the code is
    // compared with the key ranges.
    const bool release = (code & device::kEventReleaseBit) != 0;
    const std::uint32_t press = code & ~device::kEventReleaseBit;
    // M1..M3 on the keyboard: the window follows the agent's mode.
    if (press >= kModeKeyFirst && press < kModeKeyFirst + engine::kModes && !release) {
        // Code 0xF2 gives 1, which is M2. This changes what is shown, not config_, so nothing is
        // marked unsaved.
        mode_ = press - kModeKeyFirst;
        TabCtrl_SetCurSel(Item(kModeTabs), static_cast<int>(mode_));
        FillKeys();
        FillLighting();
        return;
    }
    if (press >= device::kEventGKeyFirst && press < device::kEventGKeyFirst + 6) {
        // The range test above keeps the index within 0 to 5, which pressed_, playing_ and the
        // slots all rely on.
        const std::size_t key = press - device::kEventGKeyFirst;
        pressed_[key] = !release;
        // The agent plays a once-macro to its end before it handles the
        // release, so the release also ends "playing": the agent drops its
        // own end notice when this window is slow to answer its query.
        const engine::KeySlot& slot =
            config_model::TableOf(config_, config_.currentProfile.value_or(0)).slots[mode_][key];
        // In the other play modes the key stays "playing" until the agent reports the end through
        // WM_CONFIG_MACRO_STATE.
        if (release && slot.playMode == engine::PlayOnce) {
            playing_[key] = false;
        }
        // The pressed key stays selected: pressing a G-key picks it for editing.
        if (!release) {
            // The list allows one selected row, so selecting this one releases the previous row,
            // and "Edit key" then opens the key just pressed.
            ListView_SetItemState(Item(kKeyList), static_cast<int>(key),
                                  LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        FillKeys();
    }
}
