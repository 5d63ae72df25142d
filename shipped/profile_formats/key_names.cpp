/*
 * Translates one-byte key codes and shortcut codes to names and back. Key names come from three
 * sources, tried in turn: letters and digits, the function keys, and the kKeys table; shortcuts
 * have a table of their own. Names are matched without regard to case but given out in one
 * spelling, so what KeyName returns leads KeyFromName back to the same code. The views returned
 * refer to static storage and stay valid, and a code or name that is not known gives nullopt.
 */
#include "shipped/profile_formats/key_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "engine/shortcut_code.h"

namespace profile_formats {

namespace {

// One table row. The name is a view of a string literal, so a copy of it can outlive any use of
// the row.
struct Named {
    std::uint8_t code;
    std::string_view name;
};

// Letters and digits are their own names; these are the rest.
constexpr std::array kKeys{
    Named{0x08, "Backspace"},  Named{0x09, "Tab"},         Named{0x0C, "Clear"},
    Named{0x0D, "Enter"},      Named{0x10, "Shift"},       Named{0x11, "Ctrl"},
    Named{0x12, "Alt"},        Named{0x13, "Pause"},       Named{0x14, "CapsLock"},
    Named{0x1B, "Esc"},        Named{0x20, "Space"},       Named{0x21, "PageUp"},
    Named{0x22, "PageDown"},   Named{0x23, "End"},         Named{0x24, "Home"},
    Named{0x25, "Left"},       Named{0x26, "Up"},          Named{0x27, "Right"},
    Named{0x28, "Down"},       Named{0x2C, "PrintScreen"}, Named{0x2D, "Insert"},
    Named{0x2E, "Delete"},     Named{0x5B, "LWin"},        Named{0x5C, "RWin"},
    Named{0x5D, "Menu"},       Named{0x60, "Num0"},        Named{0x61, "Num1"},
    Named{0x62, "Num2"},       Named{0x63, "Num3"},        Named{0x64, "Num4"},
    Named{0x65, "Num5"},       Named{0x66, "Num6"},        Named{0x67, "Num7"},
    Named{0x68, "Num8"},       Named{0x69, "Num9"},        Named{0x6A, "Num*"},
    Named{0x6B, "Num+"},       Named{0x6D, "Num-"},        Named{0x6E, "Num."},
    Named{0x6F, "Num/"},       Named{0x90, "NumLock"},     Named{0x91, "ScrollLock"},
    Named{0xA0, "LShift"},     Named{0xA1, "RShift"},      Named{0xA2, "LCtrl"},
    Named{0xA3, "RCtrl"},      Named{0xA4, "LAlt"},        Named{0xA5, "RAlt"},
    Named{0xAD, "VolumeMute"}, Named{0xAE, "VolumeDown"},  Named{0xAF, "VolumeUp"},
    Named{0xB0, "NextTrack"},  Named{0xB1, "PrevTrack"},   Named{0xB2, "Stop"},
    Named{0xB3, "PlayPause"},  Named{0xBA, ";"},           Named{0xBB, "="},
    Named{0xBC, ","},          Named{0xBD, "-"},           Named{0xBE, "."},
    Named{0xBF, "/"},          Named{0xC0, "`"},           Named{0xDB, "["},
    Named{0xDC, "\\"},         Named{0xDD, "]"},           Named{0xDE, "'"},
};

// Kept apart from kKeys, so KeyName does not find these and ShortcutName finds nothing else. Names
// within a table must differ by more than case, since a lookup stops at the first match.
constexpr std::array kShortcuts{
    Named{engine::ShortcutCut, "cut"},
    Named{engine::ShortcutCopy, "copy"},
    Named{engine::ShortcutPaste, "paste"},
    Named{engine::ShortcutSelectAll, "select_all"},
    Named{engine::ShortcutFind, "find"},
    Named{engine::ShortcutNew, "new"},
    Named{engine::ShortcutPrint, "print"},
    Named{engine::ShortcutSave, "save"},
    Named{engine::ShortcutCloseWindow, "close_window"},
    Named{engine::ShortcutLockWorkStation, "lock_workstation"},
    Named{engine::ShortcutOpenExplorer, "open_explorer"},
    Named{engine::ShortcutRunDialog, "run_dialog"},
    Named{engine::ShortcutShowDesktop, "show_desktop"},
};

// F1..F24 are 0x70..0x87.
constexpr std::uint8_t kF1 = 0x70;
// Sizes the name array and bounds both directions: 0x70 + 24 = 0x88 is the first code past F24.
constexpr int kFunctionKeys = 24;

// Both ends are passed to equal, so texts of different length never match: "F1" is not taken for
// "F12". The casts are needed because tolower is undefined for negative char values.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Searches from the front and returns a copy of the view, not a reference to the row.
template <std::size_t N>
std::optional<std::string_view> NameIn(const std::array<Named, N>& table, std::uint8_t code) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Named& entry) { return entry.code == code; });
    return found == table.end() ? std::nullopt : std::optional(found->name);
}

// The reverse of NameIn; it takes the text in any case, so "capslock" finds "CapsLock".
template <std::size_t N>
std::optional<std::uint8_t> CodeIn(const std::array<Named, N>& table, std::string_view name) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const Named& entry) {
        return SameIgnoringCase(entry.name, name);
    });
    return found == table.end() ? std::nullopt : std::optional(found->code);
}

// "F1".."F24" as static strings, so that KeyName can return views of them.
const std::array<std::string, kFunctionKeys>& FunctionKeyNames() {
    // Built on the first call and kept until the program ends. The strings must not change or move
    // afterwards, because views of them have been handed out.
    static const auto names = [] {
        std::array<std::string, kFunctionKeys> n;
        for (int i = 0; i < kFunctionKeys; ++i) {
            n[static_cast<std::size_t>(i)] = "F" + std::to_string(i + 1);
        }
        return n;
    }();
    return names;
}

// The single characters '0'..'9' and 'A'..'Z', viewed by KeyName.
constexpr std::string_view kAlphanumerics = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

// The codes of digits and letters equal their ASCII characters, which allows the comparisons with
// character constants.
std::optional<std::string_view> KeyName(std::uint8_t vk) {
    if (vk >= '0' && vk <= '9') {
        return kAlphanumerics.substr(static_cast<std::size_t>(vk - '0'), 1);
    }
    if (vk >= 'A' && vk <= 'Z') {
        // The letters follow the ten digits in the string: 'C' gives position 2 + 10 = 12.
        return kAlphanumerics.substr(static_cast<std::size_t>(vk - 'A' + 10), 1);
    }
    if (vk >= kF1 && vk < kF1 + kFunctionKeys) {
        // Code 0x7B is 11 past kF1 and gives the entry "F12".
        return FunctionKeyNames()[static_cast<std::size_t>(vk - kF1)];
    }
    return NameIn(kKeys, vk);
}

std::optional<std::uint8_t> KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        // Upper case is the form of the codes, so "a" and "A" both give 0x41. Other single
        // characters, such as ";", go on to the table.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            return static_cast<std::uint8_t>(c);
        }
    }
    // "f12" matches at i = 11 and gives 0x7B. "F" alone never gets here, being a letter; "F25"
    // matches nothing here or in the table.
    for (int i = 0; i < kFunctionKeys; ++i) {
        if (SameIgnoringCase(FunctionKeyNames()[static_cast<std::size_t>(i)], name)) {
            return static_cast<std::uint8_t>(kF1 + i);
        }
    }
    return CodeIn(kKeys, name);
}

std::optional<std::string_view> ShortcutName(std::uint8_t code) {
    return NameIn(kShortcuts, code);
}

// Key names are not accepted here: "Tab" gives nullopt, as only kShortcuts is searched.
std::optional<std::uint8_t> ShortcutFromName(std::string_view name) {
    return CodeIn(kShortcuts, name);
}

}  // namespace profile_formats
