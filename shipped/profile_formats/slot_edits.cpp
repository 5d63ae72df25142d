/*
 * Turns a one-step edit into the macro steps and action of a key slot. Text goes character by
 * character through KeyFor, which yields a virtual key and whether Shift is needed, and AssignText
 * expands that into key events. All four edits end in Assign, which clears the old macro and
 * program path before copying the new steps. Text is checked in full before Assign runs, so a
 * refused text leaves the slot unchanged.
 */
#include "shipped/profile_formats/slot_edits.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/macro_step.h"
#include "engine/text_field.h"

namespace profile_formats {

namespace {

constexpr std::uint8_t kShift = 0x10;
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kSpace = 0x20;

struct Typed {
    std::uint8_t vk;
    bool shift;
};

// The US layout's punctuation: the character and its shifted partner share
// a key.
struct PunctuationKey {
    char plain;
    char shifted;
    std::uint8_t vk;
};
constexpr PunctuationKey kPunctuation[] = {
    {';', ':', 0xBA},  {'=', '+', 0xBB}, {',', '<', 0xBC},  {'-', '_', 0xBD},
    {'.', '>', 0xBE},  {'/', '?', 0xBF}, {'`', '~', 0xC0},  {'[', '{', 0xDB},
    {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE},
};
// Shift with the digits 1..9, 0.
constexpr std::string_view kShiftedDigits = "!@#$%^&*()";

// Tries letters and digits first, then the shifted digits, the blanks and the punctuation table.
// Characters outside these, such as a carriage return, give nullopt.
std::optional<Typed> KeyFor(char c) {
    if (c >= 'a' && c <= 'z') {
        // Letter keys carry the code of the capital, so 'a' (0x61) becomes 0x41 without Shift.
        return Typed{static_cast<std::uint8_t>(c - 'a' + 'A'), false};
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        // Digits sort below 'A' in ASCII, so the comparison is true for capitals alone: '7' (0x37)
        // needs no Shift, 'B' (0x42) does.
        return Typed{static_cast<std::uint8_t>(c), c >= 'A'};
    }
    if (const auto at = kShiftedDigits.find(c); at != std::string_view::npos) {
        // The position gives the digit: '!' at 0 is '1', '(' at 8 is '9'. ')' at 9 would run past
        // '9', hence its own case for '0'.
        return Typed{static_cast<std::uint8_t>(at == 9 ? '0' : '1' + at), true};
    }
    switch (c) {
        case ' ':
            return Typed{kSpace, false};
        case '\n':
            return Typed{kEnter, false};
        case '\t':
            return Typed{kTab, false};
        default:
            break;
    }
    for (const PunctuationKey& key : kPunctuation) {
        if (c == key.plain || c == key.shifted) {
            return Typed{key.vk, c == key.shifted};
        }
    }
    return std::nullopt;
}

void Assign(engine::KeySlot& slot, std::uint8_t action,
            const std::vector<engine::MacroStep>& steps) {
    slot.action = action;
    // Cleared in full, since a shorter macro would otherwise leave the old one's last steps behind
    // it.
    std::memset(slot.macro, 0, sizeof slot.macro);
    std::memset(&slot.programPath, 0, sizeof slot.programPath);
    // Never past the macro, whatever a caller hands in; no copy at all from
    // an empty list, whose data may be null.
    const std::size_t count = std::min<std::size_t>(steps.size(), engine::kMacroSteps);
    if (count > 0) {
        std::memcpy(slot.macro, steps.data(), count * sizeof(engine::MacroStep));
    }
}

}  // namespace

std::string AssignText(engine::KeySlot& slot, std::string_view text) {
    std::vector<engine::MacroStep> steps;
    for (const char c : text) {
        const auto typed = KeyFor(c);
        if (!typed) {
            // Bytes from 0x80 up belong to a multi-byte UTF-8 character and would not print alone,
            // so they get the general message. The cast matters where char is signed.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x80 ? "no key types the character '" + std::string(1, c) + "'"
                               : "only the characters of a US keyboard can be typed";
        }
        if (typed->shift) {
            // Shift goes down and up around each character separately: "aB" takes 2 + 4 = 6 steps.
            steps.push_back({kShift, 0, engine::kKeyDown});
        }
        steps.push_back({typed->vk, 0, engine::kKeyDown});
        steps.push_back({typed->vk, 0, engine::kKeyUp});
        if (typed->shift) {
            steps.push_back({kShift, 0, engine::kKeyUp});
        }
    }
    if (steps.empty()) {
        return "there is no text to type";
    }
    // Must come before Assign, which would silently cut the list and could leave a key pressed
    // without its release.
    if (steps.size() > engine::kMacroSteps) {
        return "too long: " + std::to_string(steps.size()) + " key events, a macro holds " +
               std::to_string(engine::kMacroSteps);
    }
    Assign(slot, engine::ActionMacro, steps);
    return {};
}

void AssignTap(engine::KeySlot& slot, std::uint8_t vk) {
    Assign(slot, engine::ActionMacro, {{vk, 0, engine::kKeyDown}, {vk, 0, engine::kKeyUp}});
}

void AssignHold(engine::KeySlot& slot, std::uint8_t vk) {
    // The macro holds the press alone; no release step is stored with ActionHoldKey.
    Assign(slot, engine::ActionHoldKey, {{vk, 0, engine::kKeyDown}});
}

void AssignLaunch(engine::KeySlot& slot, std::u16string_view target) {
    // Assign has to run first: it zeroes programPath and would wipe a target set before it.
    Assign(slot, engine::ActionLaunch, {});
    engine::SetText(slot.programPath, target);
}

}  // namespace profile_formats
