/*
 * Keeps a notification-area icon and its popup menu alive on one hidden window, whose messages
 * drive the rest: a one-second timer, the icon's callback and messages sent to the window.
 * refresh() reads the agent's state into view_, and the icon, tooltip, menu and packed reply are
 * derived from that copy. Menu choices and WM_COMMAND both end in command(), which reads the state
 * again before acting. A profile write is tracked by writing_: startWrite() fills it, progress()
 * advances it, and endWrite() empties it on completion, failure or timeout.
 */
#include "shipped/tray/tray_window.h"

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "companions/companion_names.h"
#include "project_version.h"
#include "shipped/tray/agent_link.h"
#include "shipped/tray/tray_icons.h"
#include "shipped/tray/tray_messages.h"
#include "shipped/tray/tray_settings.h"
#include "shipped/win_window/routed_window_proc.h"

namespace tray {

namespace {

constexpr wchar_t kClassName[] = L"D73TrayWindow";
// The shell knows the icon by window handle and this number together, so adding, changing and
// deleting must use the same pair.
constexpr UINT kIconId = 1;
constexpr UINT_PTR kPollTimer = 1;
// Often enough that a quit or restarted agent shows within a second.
constexpr UINT kPollMs = 1000;
// Writing a profile takes the keyboard well under a minute.
constexpr ULONGLONG kWriteGiveUpMs = 120000;
constexpr wchar_t kConfigurationProgram[] = L"D73Config.exe";

// Works because wchar_t is 16 bits wide on Windows. The pointer lives only as long as `text` does,
// and only until it is modified.
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// GetModuleFileNameW returns the full buffer size when it had to cut the path, so only a smaller
// length proves the path complete; otherwise the buffer doubles (260, 520, 1040) and the call is
// repeated. The result has no trailing backslash, and is empty when the call fails.
std::wstring ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring ConfigurationProgramPath() {
    return ProgramDirectory() + L"\\" + kConfigurationProgram;
}

bool ConfigurationInstalled() {
    return ::GetFileAttributesW(ConfigurationProgramPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Cuts the text to what fits and always terminates it: a field of 128 units takes at most 127 of a
// longer text. N comes from the array's type, so a plain pointer does not compile here.
template <std::size_t N>
void CopyText(wchar_t (&field)[N], const std::u16string& text) {
    const std::size_t units = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), units, field);
    field[units] = L'\0';
}

// Recursive: each submenu is built first and then attached to its parent. An attached submenu
// belongs to the parent, so destroying the outermost menu frees the whole tree. An item with empty
// text becomes a separator, and its id and children are ignored.
HMENU BuildPopup(const std::vector<MenuItem>& items) {
    const HMENU menu = ::CreatePopupMenu();
    for (const MenuItem& item : items) {
        if (item.text.empty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        flags |= item.checked ? MF_CHECKED : MF_UNCHECKED;
        flags |= item.enabled ? MF_ENABLED : MF_GRAYED;
        // With MF_POPUP the id parameter carries the submenu's handle, so the id of an item with
        // children is not used.
        if (!item.children.empty()) {
            ::AppendMenuW(menu, flags | MF_POPUP,
                          reinterpret_cast<UINT_PTR>(BuildPopup(item.children)), Wide(item.text));
        } else {
            ::AppendMenuW(menu, flags, item.id, Wide(item.text));
        }
    }
    return menu;
}

}  // namespace

TrayWindow::~TrayWindow() {
    // Already null when the hide or quit command destroyed the window, since WM_NCDESTROY clears
    // it. The window goes before the icon handles because its WM_DESTROY handling still takes the
    // icon out of the notification area.
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    for (const HICON icon : icons_) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
}

bool TrayWindow::create(HINSTANCE instance) {
    instance_ = instance;
    const WNDCLASSEXW windowClass =
        win_window::RoutedWindowClass<TrayWindow, &TrayWindow::window_, &TrayWindow::handle>(
            instance, kClassName);
    // Fails also when the class is already registered, so create() can succeed only once in a
    // process.
    if (::RegisterClassExW(&windowClass) == 0) {
        return false;
    }
    const int size = ::GetSystemMetrics(SM_CXSMICON);
    // The order of the icon resources must match the values IconFor() returns, as updateIcon()
    // uses them as an index into icons_. Loaded without LR_SHARED, the icons are owned here and
    // destroyed in the destructor.
    for (int index = 0; index < 4; ++index) {
        icons_[index] = static_cast<HICON>(::LoadImageW(
            instance, MAKEINTRESOURCEW(kFirstStateIcon + index), IMAGE_ICON, size, size, 0));
    }
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // A hidden top-level window rather than a message-only one: the agent
    // finds it by its title, which FindWindowW does not look for among
    // message-only windows.
    window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName,
                                reinterpret_cast<const wchar_t*>(kWindowTitle), WS_POPUP, 0, 0, 0,
                                0, nullptr, nullptr, instance, this);
    // On success window_ was already set during WM_NCCREATE, so handle() could use it for the
    // messages sent while the window was being created.
    if (window_ == nullptr) {
        return false;
    }
    // Nothing has been heard from the agent yet, so the stored presence of the keyboard is the one
    // to take.
    refresh(true);
    updateIcon();
    ::SetTimer(window_, kPollTimer, kPollMs, nullptr);
    return true;
}

LRESULT TrayWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered message has no compile-time value and so cannot be a case label. The test
    // against 0 matters when registration failed: WM_NULL is 0 too, and showMenu() posts one each
    // time.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // Explorer started again: its notification area knows no icon.
        iconShown_ = false;
        updateIcon();
        return 0;
    }
    switch (message) {
        case companions::WM_TRAY_DEVICE_PRESENCE:
            view_.attached = wParam != 0;
            refresh(false);
            return 0;
        case kTrayCallback:
            switch (LOWORD(lParam)) {
                case WM_LBUTTONUP:
                case WM_RBUTTONUP:
                case WM_CONTEXTMENU:
                    showMenu();
                    break;
                default:
                    break;
            }
            return 0;
        case kTrayHandOver:
            // Started again (by the agent on an attach, or by the player): look
            // afresh, and put the icon back should it have gone.
            refresh(true);
            return 0;
        case kTrayQueryState:
            return packedState();
        case WM_COMMAND:
            // showMenu() gets its choice as a return value, so a WM_COMMAND arriving here was sent
            // to the window from elsewhere. Accelerators, which carry 1 in the high word, are
            // ignored.
            if (HIWORD(wParam) == 0) {
                command(LOWORD(wParam));
            }
            return 0;
        case WM_TIMER:
            if (wParam == kPollTimer) {
                // writing_ is tested for holding a value, so a write at 0 percent counts. The time
                // runs from the start of the write, not from the last progress, and is checked
                // only once per tick.
                if (writing_ && ::GetTickCount64() - writeStartedAt_ > kWriteGiveUpMs) {
                    endWrite(false);
                }
                refresh(false);
            }
            return 0;
        case WM_DESTROY:
            ::KillTimer(window_, kPollTimer);
            // Both steps belong here, before WM_NCDESTROY: the progress window holds a pointer to
            // this object, and removeIcon() still needs window_ to name the icon.
            progressWindow_.reset();
            removeIcon();
            ::PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            // Kept in a local because the default handling below still needs the handle after the
            // member is cleared. With the user data at 0, later messages no longer reach this
            // object.
            const HWND window = window_;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Replaces view_ with the stored state. Presence is the exception: if the agent ran before and
// still runs, and `rereadPresence` is false, the value already in view_ wins. Say view_ has
// attached = true while the stored view says false: it stays true, but after an agent restart
// noticed by a poll the stored false is taken.
void TrayWindow::refresh(bool rereadPresence) {
    const bool wasRunning = view_.running;
    const bool attached = view_.attached;
    AgentView view;
    view.running = AgentRunning();
    if (const std::optional<AgentView> stored = ReadStoredView()) {
        view = *stored;
        // The assignment above overwrote every field, so the live answer has to be put in again.
        view.running = AgentRunning();
        // The agent tells of the keyboard as it comes and goes; the stored
        // "DevicePlug" is its last word from before this program listened.
        if (!rereadPresence && wasRunning && view.running) {
            view.attached = attached;
        }
    }
    const bool changed = !(view == view_);
    view_ = std::move(view);
    // A missing icon is reason enough: an add that failed is thereby tried again at every tick.
    if (changed || !iconShown_) {
        updateIcon();
    }
}

void TrayWindow::updateIcon() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kTrayCallback;
    data.hIcon = icons_[static_cast<int>(IconFor(view_))];
    CopyText(data.szTip, Tooltip(view_, writing_));
    // A failed change falls through to adding the icon afresh, and iconShown_ then records whether
    // that worked.
    if (iconShown_ && ::Shell_NotifyIconW(NIM_MODIFY, &data)) {
        return;
    }
    iconShown_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void TrayWindow::removeIcon() {
    if (!iconShown_) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    iconShown_ = false;
}

void TrayWindow::showMenu() {
    refresh(false);
    // Widens a narrow string character by character, which is right for ASCII only. sizeof counts
    // the terminator, hence the -1: "1.2" has size 4 and gives 3 characters.
    const std::u16string version(D73_VERSION_STRING,
                                 D73_VERSION_STRING + sizeof D73_VERSION_STRING - 1);
    const MenuContext context{ConfigurationInstalled(), writing_, version};
    const HMENU menu = BuildPopup(BuildMenu(view_, context));
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // Without the foreground the menu would not close when the player
    // clicks elsewhere.
    ::SetForegroundWindow(window_);
    // The call runs its own message loop, so timer ticks and progress may change view_ and
    // writing_ while the menu is open. It returns 0 when nothing was chosen, so 0 cannot serve as
    // a command id.
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x,
                           cursor.y, window_, nullptr));
    ::PostMessageW(window_, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    if (chosen != 0) {
        command(static_cast<std::uint16_t>(chosen));
    }
}

void TrayWindow::command(std::uint16_t id) {
    // The profiles may have changed since the menu was built.
    refresh(false);
    if (id >= kCmdProfileFirst && id < kCmdProfileFirst + 100) {
        // The offset in the id range is the profile's index. With 4 profiles, kCmdProfileFirst + 4
        // gives index 4 and is ignored.
        const std::uint32_t index = id - kCmdProfileFirst;
        if (!writing_ && index < view_.profiles.size()) {
            SelectProfile(index);
        }
    } else if (id >= kCmdModeFirst && id < kCmdModeFirst + 3) {
        if (!writing_) {
            SelectMode(id - kCmdModeFirst);
        }
    } else if (id == kCmdSwitch) {
        if (!writing_) {
            SwitchAgent(view_.disabled);
        }
    } else if (id == kCmdWriteProfile) {
        startWrite();
    } else if (id == kCmdOpenConfiguration) {
        ::ShellExecuteW(nullptr, L"open", ConfigurationProgramPath().c_str(), nullptr, nullptr,
                        SW_SHOWNORMAL);
    } else if (id == kCmdHideIcon) {
        // Until the player starts the program again, from the Start menu.
        StoreTrayHidden(true);
        ::DestroyWindow(window_);
        // Must not reach the refresh below: with the icon removed it would try to add one for a
        // window that is gone.
        return;
    } else if (id == kCmdQuit) {
        // During a write the command does nothing, so the agent is not closed while it is writing.
        if (!writing_) {
            CloseAgent();
            ::DestroyWindow(window_);
        }
        return;
    }
    refresh(false);
}

void TrayWindow::startWrite() {
    if (writing_ || !view_.running) {
        return;
    }
    // Fixed for the whole write: ProgressProc compares reports with this number even if the
    // current profile changes meanwhile.
    writingProfile_ = view_.currentProfile;
    // The agent reports progress to the configuration program's window: be
    // one while the keyboard is written, unless the program itself runs.
    const std::wstring configClass(companions::kConfigProgramClass.begin(),
                                   companions::kConfigProgramClass.end());
    if (::FindWindowW(configClass.c_str(), nullptr) == nullptr) {
        WNDCLASSEXW progressClass{};
        progressClass.cbSize = sizeof progressClass;
        progressClass.lpfnWndProc = &TrayWindow::ProgressProc;
        progressClass.hInstance = instance_;
        progressClass.lpszClassName = configClass.c_str();
        ::RegisterClassExW(&progressClass);  // fails harmlessly the second time
        progressWindow_.reset(::CreateWindowExW(0, configClass.c_str(), L"", WS_POPUP, 0, 0, 0, 0,
                                                nullptr, nullptr, instance_, nullptr));
        if (progressWindow_) {
            ::SetWindowLongPtrW(progressWindow_.get(), GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(this));
        }
    }
    // Set before the request goes out, since progress() drops reports while writing_ is empty.
    // Zero is a value here and means a write has begun.
    writing_ = 0;
    writeStartedAt_ = ::GetTickCount64();
    if (!WriteProfile(writingProfile_)) {
        endWrite(false);
        return;
    }
    updateIcon();
}

// Answers as the configuration program's window would. Progress counts only for the profile being
// written and up to 100: with writingProfile_ 2, a report of 40 for profile 2 is taken, and one
// for profile 1 gets the default answer. Without an object in the user data, during creation and
// after endWrite(), every message does.
LRESULT CALLBACK TrayWindow::ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TrayWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        if (message == companions::WM_CONFIG_QUERY) {
            return companions::kConfigProgramReady;
        }
        if (message == companions::WM_CONFIG_PROGRESS &&
            static_cast<std::uint32_t>(lParam) == self->writingProfile_ && wParam <= 100) {
            self->progress(static_cast<std::uint32_t>(wParam));
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void TrayWindow::progress(std::uint32_t percent) {
    // A report that arrives after the write was given up must not start it again.
    if (!writing_) {
        return;
    }
    writing_ = percent;
    if (percent == 100) {
        endWrite(true);
        return;
    }
    updateIcon();
}

void TrayWindow::endWrite(bool done) {
    // Destroyed after the agent's send has been answered: posted to this
    // thread, not done inside the agent's message.
    if (progressWindow_) {
        ::SetWindowLongPtrW(progressWindow_.get(), GWLP_USERDATA, 0);
        ::PostMessageW(progressWindow_.get(), WM_CLOSE, 0, 0);
        // Gives up ownership without destroying: the default handling of the posted WM_CLOSE
        // destroys the window later. A reset() would destroy it right here, possibly inside the
        // agent's message.
        progressWindow_.release();
    }
    writing_.reset();
    lastWriteDone_ = done;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    // Only the balloon's fields are marked valid, so icon and tooltip stay as they are until
    // updateIcon() below, which already sees writing_ empty.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = done ? NIIF_INFO : NIIF_WARNING;
    CopyText(data.szInfoTitle, u"D73 keyboard");
    CopyText(data.szInfo, done ? u"The profile is written into the keyboard."
                               : u"The keyboard did not take the profile.");
    if (iconShown_) {
        ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    updateIcon();
}

// Flags lie in the low byte, the mode plus one starts at bit 8 and the profile plus one at bit 16.
// Mode 0 with profile 2 gives 0x00030100 plus the flags.
std::uint32_t TrayWindow::packedState() const {
    std::uint32_t state = 0;
    state |= iconShown_ ? kStateIconShown : 0;
    state |= view_.running ? kStateAgentRunning : 0;
    state |= view_.attached ? kStateAttached : 0;
    state |= view_.disabled ? kStateAgentOff : 0;
    state |= writing_ ? kStateWriting : 0;
    state |= lastWriteDone_ ? kStateLastWriteDone : 0;
    state |= (view_.currentMode + 1) << 8;
    state |= (view_.currentProfile + 1) << 16;
    return state;
}

}  // namespace tray
