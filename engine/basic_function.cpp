/*
 * Looks a shortcut code up in a table of chords and plays the match as key events through SendKey.
 * RunShortcut works on the pacer its caller hands in, while the CBasicFunction methods go through
 * RunAlone, which makes a new one for each call. The lock code has no row in the table and is
 * handled before the search.
 */
#include "engine/basic_function.h"

#include <array>

#include "engine/key_synthesis.h"
#include "platform/desktop.h"

namespace engine {

namespace {

constexpr std::uint8_t kVkControl = 17;
constexpr std::uint8_t kVkLeftAlt = 164;
constexpr std::uint8_t kVkLeftWin = 91;

struct Chord {
    std::uint8_t code;
    std::uint8_t modifier;
    std::uint8_t key;
};

// Letters stand for their own virtual-key codes, which equal uppercase ASCII; a lowercase 'x'
// (120) would press F9 instead. A code without a row, such as 201, matches nothing in RunShortcut
// and sends no events.
constexpr std::array<Chord, 12> kChords{{
    {ShortcutCut, kVkControl, 'X'},
    {ShortcutCopy, kVkControl, 'C'},
    {ShortcutPaste, kVkControl, 'V'},
    {ShortcutSelectAll, kVkControl, 'A'},
    {ShortcutFind, kVkControl, 'F'},
    {ShortcutNew, kVkControl, 'N'},
    {ShortcutPrint, kVkControl, 'P'},
    {ShortcutSave, kVkControl, 'S'},
    {ShortcutCloseWindow, kVkLeftAlt, 115},  // F4
    {ShortcutOpenExplorer, kVkLeftWin, 'E'},
    {ShortcutRunDialog, kVkLeftWin, 'R'},
    {ShortcutShowDesktop, kVkLeftWin, 'D'},
}};

void PlayChord(const Chord& chord, Pacer& pacer) {
    SendKey(chord.modifier, true);
    pacer.Pause(kShortcutPauseMs);
    SendKey(chord.key, true);
    pacer.Pause(kShortcutPauseMs);
    SendKey(chord.key, false);
    pacer.Pause(kShortcutPauseMs);
    // The modifier goes up last, so the key's press and release both fall while it is held.
    // Leaving before this line would keep it down for whatever is typed next.
    SendKey(chord.modifier, false);
}

void RunAlone(std::uint8_t code) {
    Pacer pacer;
    RunShortcut(code, pacer);
}

}  // namespace

void RunShortcut(std::uint8_t code, Pacer& pacer) {
    if (code == ShortcutLockWorkStation) {
        // Not "Rundll32.exe ..." by command line: that name is looked up in
        // the current directory first, where anyone could have put one.
        platform::lockWorkStation();
        return;
    }
    for (const Chord& chord : kChords) {
        if (chord.code == code) {
            PlayChord(chord, pacer);
            return;
        }
    }
}

void CBasicFunction::Cut() {
    RunAlone(ShortcutCut);
}
void CBasicFunction::Copy() {
    RunAlone(ShortcutCopy);
}
void CBasicFunction::Paste() {
    RunAlone(ShortcutPaste);
}
void CBasicFunction::SelectAll() {
    RunAlone(ShortcutSelectAll);
}
void CBasicFunction::Find() {
    RunAlone(ShortcutFind);
}
void CBasicFunction::New() {
    RunAlone(ShortcutNew);
}
void CBasicFunction::Print() {
    RunAlone(ShortcutPrint);
}
void CBasicFunction::Save() {
    RunAlone(ShortcutSave);
}
void CBasicFunction::CloseWindow() {
    RunAlone(ShortcutCloseWindow);
}
void CBasicFunction::OpenExplorer() {
    RunAlone(ShortcutOpenExplorer);
}
void CBasicFunction::RunDialog() {
    RunAlone(ShortcutRunDialog);
}
void CBasicFunction::ShowDesktop() {
    RunAlone(ShortcutShowDesktop);
}

}  // namespace engine
