/*
 * Runs a modal window that edits one key slot and tells whether the player accepted the result.
 * The work is done on a copy of the slot, which replaces the caller's slot only after OK. Step
 * commands change the copy at once and refill the list from it, while the other settings stay in
 * their controls until Accept reads them. Run has its own message loop: while a recording is on,
 * key messages are offered to Record first, then to the dialog keyboard handling, and what is left
 * is dispatched to Handle.
 */
#include "shipped/config/key_editor.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "engine/macro_step.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "shipped/config/control_ids.h"
#include "shipped/config/key_edits.h"
#include "shipped/config/key_summary.h"
#include "shipped/profile_formats/key_names.h"
#include "shipped/profile_formats/slot_edits.h"
#include "shipped/win_window/routed_window_proc.h"

namespace key_editor {

namespace {

using namespace config_ids;
using win_ui::Scale;

constexpr wchar_t kClass[] = L"D73ConfigKeyEditor";

const wchar_t* const kActions[] = {L"Nothing", L"Macro", L"Hold a key", L"Open a program"};
// Parallel to kActions: the chosen index picks the code here. Enable and Accept also test the
// indexes 1, 2 and 3 directly, so a new order has to reach them as well.
const engine::KeyAction kActionCodes[] = {engine::ActionNone, engine::ActionMacro,
                                          engine::ActionHoldKey, engine::ActionLaunch};
// Accept casts the chosen index straight to engine::PlayMode, so the order must follow the values
// of that enum.
const wchar_t* const kPlayModes[] = {L"Once", L"A number of times", L"While held",
                                     L"Until pressed again"};
// The index is also the stored delayMode, cast to engine::DelayMode in Accept, so the order is
// fixed here too.
const wchar_t* const kDelayModes[] = {L"As recorded", L"None", L"Fixed", L"Random"};

// Holds references to the caller's slot, so that must outlive the editor. One object serves one
// Run, because done_ is never set back to false.
class Editor {
  public:
    Editor(HWND owner, engine::KeySlot& slot) : owner_(owner), slot_(slot), edited_(slot) {}

    bool Run(const wchar_t* title) {
        RECT ownerRect{};
        GetWindowRect(owner_, &ownerRect);
        const UINT dpi = GetDpiForWindow(owner_);
        // WM_CREATE is handled inside this call, so the controls are built and loaded before it
        // returns. Create therefore relies on hwnd_ being set before the assignment made here.
        hwnd_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, title,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, ownerRect.left + Scale(40, dpi),
                                ownerRect.top + Scale(40, dpi), Scale(600, dpi), Scale(540, dpi),
                                owner_, nullptr, GetModuleHandleW(nullptr), this);
        if (hwnd_ == nullptr) {
            return false;
        }
        // Shown first: the owner keeps its focus to be given back later,
        // which disabling it would take away.
        ShowWindow(hwnd_, SW_SHOW);
        EnableWindow(owner_, FALSE);
        MSG msg;
        // A null window takes the messages of every window on this thread, so the disabled owner
        // still gets painted. The handlers end the loop through done_, which is tested before each
        // wait.
        while (!done_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // This comes before IsDialogMessageW, which would otherwise use up Tab, Enter, Esc and
            // the arrow keys as navigation, and they could not be recorded.
            if (recording_ && Record(msg)) {
                continue;
            }
            if (!IsDialogMessageW(hwnd_, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // The owner is enabled before the editor is destroyed; while it is still disabled Windows
        // would hand the activation to some other window.
        EnableWindow(owner_, TRUE);
        SetActiveWindow(owner_);
        DestroyWindow(hwnd_);
        if (accepted_) {
            slot_ = edited_;
        }
        return accepted_;
    }

    // The editor's window class, its messages routed to the editor.
    static WNDCLASSEXW WindowClass() {
        return win_window::RoutedWindowClass<Editor, &Editor::hwnd_, &Editor::Handle>(
            GetModuleHandleW(nullptr), kClass);
    }

  private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CREATE:
                Create();
                return 0;
            case WM_COMMAND:
                Command(LOWORD(wParam), HIWORD(wParam));
                return 0;
            case WM_CLOSE:
                // Only the loop is ended here; Run destroys the window itself, after it has
                // enabled the owner.
                done_ = true;
                return 0;
            case WM_ACTIVATE:
                focus_.Activate(hwnd_, wParam, Item(kAction));
                return 0;
            case DM_GETDEFID:
                // IsDialogMessageW asks this on Enter to learn which button to press.
                return win_ui::DefaultButton(hwnd_, kOk);
            default:
                return DefWindowProcW(hwnd_, message, wParam, lParam);
        }
    }

    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

    // While recording, the editor's own key events become steps instead of
    // reaching its controls; a held key's repeats are not events of their own.
    bool Record(const MSG& msg) {
        // Keys pressed while Alt is held, and F10, arrive as the SYS messages.
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
        // Mouse messages and keys meant for another window of the thread take the normal path, so
        // the Stop recording button can still be clicked.
        if ((!down && !up) || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) {
            return false;
        }
        // Bit 30 of lParam says the key was already down before this message. The repeat is
        // swallowed without touching lastRecordedAt_, so the next delay still counts from the
        // first press.
        if (down && (msg.lParam & (1L << 30)) != 0) {
            return true;
        }
        std::optional<std::uint32_t> since;
        if (recordedAny_) {
            // Both are unsigned 32-bit tick counts, so the difference survives the wrap to zero:
            // from 0xFFFFFFFB to 5 gives 10 ms.
            since = msg.time - lastRecordedAt_;
        }
        const auto delay = SendMessageW(Item(kDelayMode), CB_GETCURSEL, 0, 0);
        // Accept would store the delay settings only at the end, but RecordKey works on edited_,
        // so the present choices are copied in before each event. No selection gives -1, which is
        // stored as 0.
        edited_.delayMode = static_cast<std::uint8_t>(delay >= 0 ? delay : 0);
        edited_.fixedDelay = Ms(win_ui::IntOf(Item(kFixedDelay), edited_.fixedDelay));
        edited_.randomDelayMax = Ms(win_ui::IntOf(Item(kRandomDelay), edited_.randomDelayMax));
        if (!config_model::RecordKey(edited_, recordAt_, static_cast<std::uint8_t>(msg.wParam), up,
                                     since, random_())) {
            // Recording ends here, so later keys reach the controls again; returning true still
            // keeps the refused key from them.
            ToggleRecording();
            MessageBoxW(hwnd_, L"The macro is full: a macro holds 1360 steps.", L"Key editor",
                        MB_OK | MB_ICONINFORMATION);
            return true;
        }
        recordedAny_ = true;
        lastRecordedAt_ = msg.time;
        // Selects the step just before the insertion point, so the list follows the recording.
        FillSteps(recordAt_ - 1);
        return true;
    }

    void ToggleRecording() {
        recording_ = !recording_;
        SetWindowTextW(Item(kRecord), recording_ ? L"Stop recording" : L"Record keys");
        if (recording_) {
            std::size_t at = Selected();
            // Recording inserts after the chosen step: with step 2 of 5 chosen (index 2) it starts
            // at 3. With none chosen Selected already gives 5, the end.
            recordAt_ = at < config_model::StepCount(edited_) ? at + 1 : at;
            // The first key of each recording gets no measured delay, so the time since an earlier
            // recording does not count.
            recordedAny_ = false;
            // Keys typed now go to the recording, not to the button.
            SetFocus(Item(kSteps));
        }
    }

    void Label(const wchar_t* text, int x, int y, int w) {
        HWND label = win_ui::Child(hwnd_, WC_STATICW, text, 0, -1, font_.get());
        // The 3 units lower the text so that it lines up with the text inside the control beside
        // it.
        Place(label, x, y + 3, w, 20);
    }
    // Takes unscaled layout units and fits them to dpi_, so dpi_ must be set before the first
    // control is placed. No repaint is asked for, as the window is still hidden while Create runs.
    void Place(HWND control, int x, int y, int w, int h) {
        MoveWindow(control, Scale(x, dpi_), Scale(y, dpi_), Scale(w, dpi_), Scale(h, dpi_), FALSE);
    }
    HWND Combo(int id, const wchar_t* const* items, std::size_t count, int x, int y, int w) {
        HWND combo = win_ui::Child(hwnd_, WC_COMBOBOXW, L"",
                                   CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, id, font_.get());
        for (std::size_t i = 0; i < count; ++i) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
        }
        // For a drop-down combo this height covers the opened list, not just the closed field.
        Place(combo, x, y, w, 200);
        return combo;
    }
    HWND Edit(int id, int x, int y, int w, DWORD style = 0) {
        HWND edit = win_ui::Child(hwnd_, WC_EDITW, L"",
                                  WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | style, id, font_.get());
        Place(edit, x, y, w, 22);
        return edit;
    }
    HWND Button(int id, const wchar_t* text, int x, int y, int w, DWORD style = BS_PUSHBUTTON) {
        HWND button = win_ui::Child(hwnd_, WC_BUTTONW, text, WS_TABSTOP | style, id, font_.get());
        Place(button, x, y, w, 26);
        return button;
    }

    // Every named key, its code as the item's data.
    void KeyCombo(int id, int x, int y, int w) {
        HWND combo = win_ui::Child(hwnd_, WC_COMBOBOXW, L"",
                                   CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, id, font_.get());
        // Code 0 stays out of the list because SelectedData returns it for nothing chosen.
        for (int vk = 1; vk < 255; ++vk) {
            if (profile_formats::KeyName(static_cast<std::uint8_t>(vk))) {
                AddItem(combo, config_model::KeyDisplayName(static_cast<std::uint8_t>(vk)), vk);
            }
        }
        Place(combo, x, y, w, 300);
    }
    static void AddItem(HWND combo, std::u16string_view text, int data) {
        const std::wstring wide = win_ui::Wide(text);
        const auto at =
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
    }
    // The item whose data is `data`, or none.
    static void SelectData(HWND combo, int data) {
        const auto items = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        // Cleared first, so a value without an item leaves the combo blank instead of on its
        // former choice. SelectedData then returns 0.
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        for (LRESULT i = 0; i < items; ++i) {
            if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                return;
            }
        }
    }
    // The chosen item's data, or 0 with nothing chosen.
    static std::uint8_t SelectedData(HWND combo) {
        const auto at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (at == CB_ERR) {
            return 0;
        }
        return static_cast<std::uint8_t>(
            SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    }

    // The order of creation is the order in which Tab moves, so a control has to be created where
    // it belongs in that order. Load comes last because it fills the controls made here.
    void Create() {
        dpi_ = GetDpiForWindow(hwnd_);
        // The font has to exist before the first control, since each one is given font_.get() as
        // it is made.
        font_.ForDpi(dpi_);
        Label(L"Action", 12, 12, 110);
        // The counts passed to Combo must match the lengths of the arrays, which it cannot check.
        Combo(kAction, kActions, 4, 130, 12, 170);
        Label(L"Play", 12, 42, 110);
        Combo(kPlayMode, kPlayModes, 4, 130, 42, 170);
        Label(L"Times", 310, 45, 50);
        Edit(kRepeatCount, 365, 42, 60, ES_NUMBER);
        Label(L"Recording delay", 12, 72, 110);
        Combo(kDelayMode, kDelayModes, 4, 130, 72, 170);
        Label(L"Fixed ms", 310, 75, 55);
        Edit(kFixedDelay, 365, 72, 60, ES_NUMBER);
        Label(L"Random up to", 432, 75, 84);
        Edit(kRandomDelay, 520, 72, 60, ES_NUMBER);
        Label(L"Pause after play (ms)", 12, 102, 130);
        Edit(kPostDelay, 150, 102, 60, ES_NUMBER);
        Label(L"Held key", 230, 102, 60);
        KeyCombo(kHoldKey, 295, 102, 150);
        Label(L"Program or document", 12, 132, 130);
        HWND program = Edit(kProgram, 150, 132, 430);
        // The record holds 259 units and a NUL.
        SendMessageW(program, EM_SETLIMITTEXT, engine::kTextUnits - 1, 0);

        HWND steps =
            win_ui::Child(hwnd_, WC_LISTBOXW, L"",
                          WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          kSteps, font_.get());
        Place(steps, 12, 166, 300, 210);
        Label(L"Type text", 322, 166, 80);
        Edit(kText, 322, 188, 150);
        Button(kAddText, L"Add text", 478, 187, 66);
        Label(L"Delay ms", 322, 222, 80);
        Edit(kDelayMs, 322, 244, 70, ES_NUMBER);
        SetWindowTextW(Item(kDelayMs), L"50");
        Button(kAddDelay, L"Add delay", 398, 243, 80);
        // Tab goes row by row: Record keys stands beside Delete step.
        Button(kDeleteStep, L"Delete step", 322, 282, 100);
        Button(kRecord, L"Record keys", 432, 282, 148);
        Button(kStepUp, L"Move up", 322, 314, 100);
        Button(kStepDown, L"Move down", 322, 346, 100);
        // Built-in shortcuts by name, added after the chosen step.
        Label(L"Shortcut", 12, 388, 70);
        HWND shortcut =
            win_ui::Child(hwnd_, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL,
                          kShortcut, font_.get());
        for (const auto& choice : config_model::ShortcutChoices()) {
            AddItem(shortcut, choice.name, choice.code);
        }
        // Setting the first entry lets Add shortcut work without a choice being made first.
        SendMessageW(shortcut, CB_SETCURSEL, 0, 0);
        Place(shortcut, 90, 388, 160, 300);
        Button(kAddShortcut, L"Add shortcut", 258, 387, 110);
        // The chosen step in place: a key step takes the key and direction,
        // a delay the delay ms, a shortcut the shortcut above.
        Label(L"Step key", 12, 420, 70);
        KeyCombo(kStepKey, 90, 420, 160);
        const wchar_t* const directions[] = {L"Down", L"Up"};
        Combo(kStepDirection, directions, 2, 258, 420, 70);
        Button(kChangeStep, L"Change step", 336, 419, 110);
        Button(kOk, L"OK", 396, 460, 88, BS_DEFPUSHBUTTON);
        Button(kCancel, L"Cancel", 492, 460, 88);
        Load();
    }

    void Load() {
        // An action code missing from kActionCodes is shown as index 0, Nothing, and OK would then
        // pass ActionNone to SetAction.
        int action = 0;
        for (int i = 0; i < 4; ++i) {
            action = edited_.action == kActionCodes[i] ? i : action;
        }
        SendMessageW(Item(kAction), CB_SETCURSEL, static_cast<WPARAM>(action), 0);
        // A stored mode of 4 or more has no entry in the combo and is shown as the first one; the
        // same goes for the delay mode.
        SendMessageW(Item(kPlayMode), CB_SETCURSEL, edited_.playMode < 4 ? edited_.playMode : 0, 0);
        SendMessageW(Item(kDelayMode), CB_SETCURSEL, edited_.delayMode < 4 ? edited_.delayMode : 0,
                     0);
        SetDlgItemInt(hwnd_, kRepeatCount, edited_.repeatCount, FALSE);
        SetDlgItemInt(hwnd_, kFixedDelay, edited_.fixedDelay, FALSE);
        SetDlgItemInt(hwnd_, kRandomDelay, edited_.randomDelayMax, FALSE);
        SetDlgItemInt(hwnd_, kPostDelay, edited_.postDelay, FALSE);
        const std::wstring target = win_ui::Wide(engine::TextView(edited_.programPath).view());
        SetWindowTextW(Item(kProgram), target.c_str());
        // The held key is kept in the first macro step. For a macro slot the combo therefore shows
        // that step's key, or stays blank when the code has no entry.
        SelectData(Item(kHoldKey), edited_.macro[0].vk);
        FillSteps(0);
        Enable();
    }

    void FillSteps(std::size_t select) {
        HWND list = Item(kSteps);
        // Drawing is off while the list is emptied and refilled, which may take 1360 insertions;
        // it is turned on and the list repainted at the end.
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        const std::size_t count = config_model::StepCount(edited_);
        for (std::size_t i = 0; i < count; ++i) {
            const std::wstring text = win_ui::Wide(config_model::StepText(edited_.macro[i]));
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (count > 0) {
            // The wanted index is limited to the last step: after deleting index 4 of 5 steps, 4
            // are left and min(4, 3) selects 3.
            SendMessageW(list, LB_SETCURSEL, std::min(select, count - 1), 0);
        }
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
        // Setting the selection by message sends no LBN_SELCHANGE, so the step's controls are
        // brought up to date by hand.
        ShowStep();
    }

    // The chosen step's fields in the controls that change it.
    void ShowStep() {
        const std::size_t at = Selected();
        if (at >= config_model::StepCount(edited_)) {
            return;
        }
        const config_model::StepFields fields = config_model::FieldsOf(edited_.macro[at]);
        // Only the controls for this kind of step are changed. The delay field and the shortcut
        // combo also feed Add delay and Add shortcut, so choosing a step presets the next one
        // added.
        if (edited_.macro[at].vk == engine::kStepDelay) {
            SetDlgItemInt(hwnd_, kDelayMs, fields.delayMs, FALSE);
        } else if (fields.shortcut != 0) {
            SelectData(Item(kShortcut), fields.shortcut);
        } else {
            SelectData(Item(kStepKey), fields.key);
            SendMessageW(Item(kStepDirection), CB_SETCURSEL, fields.up ? 1 : 0, 0);
        }
    }

    // Keyboard users reach the control that changes the chosen step.
    void FocusStepControl() {
        const std::size_t at = Selected();
        if (at >= config_model::StepCount(edited_)) {
            return;
        }
        const std::uint8_t vk = edited_.macro[at].vk;
        SetFocus(Item(vk == engine::kStepDelay     ? kDelayMs
                      : engine::IsShortcutCode(vk) ? kShortcut
                                                   : kStepKey));
    }

    // With nothing chosen this returns the step count, one past the last step. Callers that insert
    // take it as the place to append; the others take it as no step.
    std::size_t Selected() const {
        const auto at = SendMessageW(Item(kSteps), LB_GETCURSEL, 0, 0);
        return at == LB_ERR ? config_model::StepCount(edited_) : static_cast<std::size_t>(at);
    }

    // Only the controls the chosen action uses are enabled.
    void Enable() {
        const auto action = SendMessageW(Item(kAction), CB_GETCURSEL, 0, 0);
        const bool macro = action == 1;
        // The action combo, OK and Cancel are absent here, so they stay usable whatever the action
        // is.
        for (int id : {kPlayMode,  kRepeatCount, kDelayMode, kFixedDelay,    kRandomDelay,
                       kPostDelay, kSteps,       kText,      kAddText,       kDelayMs,
                       kAddDelay,  kDeleteStep,  kStepUp,    kStepDown,      kRecord,
                       kShortcut,  kAddShortcut, kStepKey,   kStepDirection, kChangeStep}) {
            EnableWindow(Item(id), macro);
        }
        EnableWindow(Item(kHoldKey), action == 2);
        EnableWindow(Item(kProgram), action == 3);
        // Has to follow the loop, which enabled this field for every macro; the count matters only
        // when the macro plays a number of times.
        EnableWindow(Item(kRepeatCount), macro && SendMessageW(Item(kPlayMode), CB_GETCURSEL, 0,
                                                               0) == engine::PlayRepeatCount);
    }

    // Limits the value before narrowing it: 70000 becomes 65535, where a bare cast would give
    // 4464. The repeat count goes through here too.
    static std::uint16_t Ms(int value) {
        return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
    }

    void AddText() {
        const std::wstring text = win_ui::TextOf(Item(kText));
        std::string ascii;
        for (const wchar_t c : text) {
            // Every character beyond ASCII becomes the same non-ASCII byte. A plain cast could
            // turn it into a different letter: U+0141 cut to one byte is 0x41, an A.
            ascii.push_back(c < 0x80 ? static_cast<char>(c) : '\x80');
        }
        // The text becomes steps in a slot of its own, so a refused text leaves edited_ untouched
        // and the steps can then be inserted in the middle of the macro.
        auto typed = std::make_unique<engine::KeySlot>();
        const std::string why = profile_formats::AssignText(*typed, ascii);
        if (!why.empty()) {
            const std::wstring message =
                L"This text cannot be typed: " + std::wstring(why.begin(), why.end());
            MessageBoxW(hwnd_, message.c_str(), L"Key editor", MB_OK | MB_ICONINFORMATION);
            return;
        }
        std::size_t at = Selected();
        at = at < config_model::StepCount(edited_) ? at + 1 : at;
        const std::size_t first = at;
        for (std::size_t i = 0; i < config_model::StepCount(*typed); ++i) {
            if (!config_model::InsertStep(edited_, at, typed->macro[i])) {
                MessageBoxW(hwnd_, L"The macro is full: a macro holds 1360 steps.", L"Key editor",
                            MB_OK | MB_ICONINFORMATION);
                // The steps that did fit stay in the macro.
                break;
            }
            ++at;
        }
        SetWindowTextW(Item(kText), L"");
        // Selects the last step inserted: three steps put at 4, 5 and 6 leave at on 7, so 6 is
        // chosen. When none fitted, at still equals first.
        FillSteps(at > first ? at - 1 : first);
    }

    void AddDelay() {
        std::size_t at = Selected();
        at = at < config_model::StepCount(edited_) ? at + 1 : at;
        const engine::MacroStep delay{engine::kStepDelay, 0, Ms(win_ui::IntOf(Item(kDelayMs), 50))};
        if (!config_model::InsertStep(edited_, at, delay)) {
            MessageBoxW(hwnd_, L"The macro is full: a macro holds 1360 steps.", L"Key editor",
                        MB_OK | MB_ICONINFORMATION);
            return;
        }
        // The new step becomes the chosen one, so pressing the button again adds the next delay
        // after it.
        FillSteps(at);
    }

    void AddShortcut() {
        std::size_t at = Selected();
        at = at < config_model::StepCount(edited_) ? at + 1 : at;
        if (!config_model::InsertShortcut(edited_, at, SelectedData(Item(kShortcut)))) {
            // InsertShortcut also returns false for other reasons than a full macro; then nothing
            // is shown and the list stays as it is.
            if (config_model::StepCount(edited_) >= engine::kMacroSteps) {
                MessageBoxW(hwnd_, L"The macro is full: a macro holds 1360 steps.", L"Key editor",
                            MB_OK | MB_ICONINFORMATION);
            }
            return;
        }
        FillSteps(at);
    }

    void ChangeStep() {
        const std::size_t at = Selected();
        // All the fields are collected whatever kind the step is. With nothing chosen, at is the
        // step count, and the list is refilled only when the change was made.
        const config_model::StepFields fields{
            .key = SelectedData(Item(kStepKey)),
            .up = SendMessageW(Item(kStepDirection), CB_GETCURSEL, 0, 0) == 1,
            .delayMs = Ms(win_ui::IntOf(Item(kDelayMs), 50)),
            .shortcut = SelectedData(Item(kShortcut)),
        };
        if (config_model::ChangeStep(edited_, at, fields)) {
            FillSteps(at);
        }
    }

    void Accept() {
        const auto action = SendMessageW(Item(kAction), CB_GETCURSEL, 0, 0);
        // The index is checked before it is used, since no selection gives -1; that counts as
        // Nothing.
        config_model::SetAction(edited_, kActionCodes[action >= 0 && action < 4 ? action : 0]);
        const auto play = SendMessageW(Item(kPlayMode), CB_GETCURSEL, 0, 0);
        config_model::SetPlayMode(edited_, static_cast<engine::PlayMode>(play >= 0 ? play : 0),
                                  Ms(win_ui::IntOf(Item(kRepeatCount), 1)));
        const auto delay = SendMessageW(Item(kDelayMode), CB_GETCURSEL, 0, 0);
        config_model::SetDelayMode(edited_, static_cast<engine::DelayMode>(delay >= 0 ? delay : 0),
                                   Ms(win_ui::IntOf(Item(kFixedDelay), edited_.fixedDelay)),
                                   Ms(win_ui::IntOf(Item(kRandomDelay), edited_.randomDelayMax)));
        config_model::SetPostDelay(edited_, Ms(win_ui::IntOf(Item(kPostDelay), edited_.postDelay)));
        // Load reads the held key from the first macro step, so it is stored only for this action
        // and a macro's first step is left alone.
        if (action == 2) {
            HWND hold = Item(kHoldKey);
            const auto at = SendMessageW(hold, CB_GETCURSEL, 0, 0);
            // A blank combo means the stored key has no entry in the list; the slot then keeps
            // that key.
            if (at != CB_ERR) {
                config_model::SetHoldKey(
                    edited_, static_cast<std::uint8_t>(
                                 SendMessageW(hold, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)));
            }
        }
        if (action == 3) {
            config_model::SetProgram(edited_, win_ui::Units(win_ui::TextOf(Item(kProgram))));
        }
        // Run copies edited_ into the caller's slot once its loop has seen done_.
        accepted_ = true;
        done_ = true;
    }

    void Command(int id, int code) {
        const std::size_t at = Selected();
        switch (id) {
            case kAction:
            case kPlayMode:
                // Combo boxes also notify about focus and about opening and closing the list; only
                // a new choice can alter what is enabled.
                if (code == CBN_SELCHANGE) {
                    Enable();
                }
                break;
            case kAddText:
                AddText();
                break;
            case kRecord:
                ToggleRecording();
                break;
            case kAddDelay:
                AddDelay();
                break;
            case kAddShortcut:
                AddShortcut();
                break;
            case kChangeStep:
                ChangeStep();
                break;
            case kSteps:
                if (code == LBN_SELCHANGE) {
                    ShowStep();
                } else if (code == LBN_DBLCLK) {
                    FocusStepControl();
                }
                break;
            case kDeleteStep:
                if (config_model::DeleteStep(edited_, at)) {
                    // The step that followed the deleted one now has its index and is selected, so
                    // repeated deletes work down the list.
                    FillSteps(at);
                }
                break;
            case kStepUp:
                // The index is unsigned, so without the first test at - 1 would wrap around for
                // the top step.
                if (at > 0 && config_model::MoveStep(edited_, at, at - 1)) {
                    FillSteps(at - 1);
                }
                break;
            case kStepDown:
                // The bottom of the list has no test here: MoveStep returning false is what leaves
                // the selection alone.
                if (config_model::MoveStep(edited_, at, at + 1)) {
                    FillSteps(at + 1);
                }
                break;
            case kOk:
            case IDOK:
                Accept();
                break;
            case kCancel:
            // IsDialogMessageW sends IDCANCEL for Esc.
            case IDCANCEL:
                done_ = true;
                break;
            default:
                break;
        }
    }

    HWND owner_;
    HWND hwnd_ = nullptr;
    engine::KeySlot& slot_;
    // The working copy; dropping it is all that cancelling takes.
    engine::KeySlot edited_;
    UINT dpi_ = 96;
    win_ui::Font font_;
    win_ui::FocusMemory focus_;
    bool done_ = false;
    bool accepted_ = false;
    bool recording_ = false;
    bool recordedAny_ = false;
    // The message time of the last recorded key, meaningful only while recordedAny_ is true.
    DWORD lastRecordedAt_ = 0;
    // Index at which the next recorded step goes in; set anew whenever a recording starts.
    std::size_t recordAt_ = 0;
    std::random_device random_;
};

}  // namespace

bool Edit(HWND owner, const wchar_t* title, engine::KeySlot& slot) {
    // Registration runs once, on the first call, and its result is kept: after a failure each
    // later call returns false as well.
    static const bool registered = [] {
        WNDCLASSEXW wc = Editor::WindowClass();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        return RegisterClassExW(&wc) != 0;
    }();
    // The caller gets the same false as for a cancelled edit, and the slot is unchanged in both
    // cases.
    if (!registered) {
        return false;
    }
    // The slot is 6.5 KB; the editor lives on the heap.
    auto editor = std::make_unique<Editor>(owner, slot);
    return editor->Run(title);
}

}  // namespace key_editor
