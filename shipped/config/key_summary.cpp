/*
 * Turns key slots, macro steps and shortcut codes into the text the window shows. KeySummary
 * chooses its wording by the slot's action and StepText by the step's kind. Names come from the
 * shared name tables and pass through Spelled, so the step texts and the shortcut choices read
 * alike; a code without a name gets a text built from its number.
 */
#include "shipped/config/key_summary.h"

#include <cstdio>
#include <string_view>

#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "shipped/config/key_edits.h"
#include "shipped/profile_formats/key_names.h"

namespace config_model {

namespace {

// Each char becomes one UTF-16 unit, which is right for ASCII only.
std::u16string Widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

std::u16string Number(unsigned value) {
    return Widen(std::to_string(value));
}

// The stored names are short ("LCtrl", "select_all"); the window spells
// them out.
std::u16string Spelled(std::string_view name) {
    static constexpr std::string_view kSided[] = {"Shift", "Ctrl", "Alt", "Win"};
    // Just L or R directly before one of the four names is a side: "LCtrl" becomes "Left Ctrl",
    // while the letter keys "L" and "R" and other names that begin so fall through.
    if (name.size() > 1 && (name[0] == 'L' || name[0] == 'R')) {
        for (const std::string_view sided : kSided) {
            if (name.substr(1) == sided) {
                return Widen(name[0] == 'L' ? "Left " : "Right ") + Widen(sided);
            }
        }
    }
    std::u16string spelled = Widen(name);
    // "select_all" first becomes "select all" and then, by its first letter, "Select all". Names
    // that start with a digit or a capital keep their start.
    for (char16_t& c : spelled) {
        if (c == u'_') {
            c = u' ';
        }
    }
    if (!spelled.empty() && spelled[0] >= u'a' && spelled[0] <= u'z') {
        spelled[0] = static_cast<char16_t>(spelled[0] - u'a' + u'A');
    }
    return spelled;
}

std::u16string ShortcutText(std::uint8_t code) {
    if (const auto name = profile_formats::ShortcutName(code)) {
        return Spelled(*name);
    }
    return u"Shortcut " + Number(code) + u" (does nothing)";
}

std::u16string PlayText(const engine::KeySlot& slot) {
    switch (slot.playMode) {
        case engine::PlayOnce:
            return u"once";
        case engine::PlayRepeatCount:
            return Number(slot.repeatCount) + (slot.repeatCount == 1 ? u" time" : u" times");
        case engine::PlayWhileHeld:
            return u"while held";
        case engine::PlayToggle:
            return u"until pressed again";
        // Reached for a stored mode that is none of the four above.
        default:
            return u"never played";
    }
}

}  // namespace

std::u16string KeyDisplayName(std::uint8_t vk) {
    if (const auto name = profile_formats::KeyName(vk)) {
        return Spelled(*name);
    }
    char hex[8];
    // "0x", two digits and the terminator take 5 of the 8 chars; a byte cannot need more.
    std::snprintf(hex, sizeof hex, "0x%02X", vk);
    return u"Key " + Widen(hex);
}

std::vector<ShortcutChoice> ShortcutChoices() {
    std::vector<ShortcutChoice> choices;
    // The counter is wider than a code, so it could pass even 255 and end the loop; a byte would
    // wrap to 0.
    for (unsigned code = engine::kFirstShortcut; code <= engine::kLastShortcut; ++code) {
        if (const auto name = profile_formats::ShortcutName(static_cast<std::uint8_t>(code))) {
            choices.push_back({static_cast<std::uint8_t>(code), Spelled(*name)});
        }
    }
    return choices;
}

std::u16string StepText(const engine::MacroStep& step) {
    // The order matters: what is neither a delay nor a shortcut is taken as a key.
    if (step.vk == engine::kStepDelay) {
        return u"Delay " + Number(step.value) + u" ms";
    }
    if (engine::IsShortcutCode(step.vk)) {
        return ShortcutText(step.vk);
    }
    return KeyDisplayName(step.vk) + (step.value == engine::kKeyDown ? u" down" : u" up");
}

std::u16string KeySummary(const engine::KeySlot& slot) {
    switch (slot.action) {
        case engine::ActionMacro: {
            const std::size_t steps = StepCount(slot);
            if (steps == 0) {
                return u"Macro, empty";
            }
            return u"Macro, " + Number(static_cast<unsigned>(steps)) +
                   (steps == 1 ? u" step, " : u" steps, ") + PlayText(slot);
        }
        case engine::ActionHoldKey:
            // A held key is stored as the first macro step. An empty macro, or one that begins
            // with a delay or a shortcut, as can remain after a change of action, names no key to
            // hold.
            if (StepCount(slot) == 0 || slot.macro[0].vk == engine::kStepDelay ||
                engine::IsShortcutCode(slot.macro[0].vk)) {
                return u"Hold, no key chosen";
            }
            return u"Hold " + KeyDisplayName(slot.macro[0].vk);
        case engine::ActionLaunch: {
            const auto target = engine::TextView(slot.programPath);
            if (target.size() == 0) {
                return u"Open, nothing chosen";
            }
            return u"Open " + std::u16string(target.view());
        }
        default:
            return u"Nothing";
    }
}

}  // namespace config_model
