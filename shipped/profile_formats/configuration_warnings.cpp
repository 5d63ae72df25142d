/*
 * Walks the profiles in use and the key slots of their tables, and collects a line for each
 * setting that would have no effect. Warnings checks the linked program itself and passes each
 * slot to SlotWarnings, which appends to the same list. Paths are built with Member and Element on
 * the way down, so lines come out in the order of profile, mode and key.
 */
#include "shipped/profile_formats/configuration_warnings.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "engine/macro_step.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "platform/text_encoding.h"
#include "shipped/profile_formats/json_checks.h"
#include "shipped/profile_formats/value_names.h"

namespace profile_formats {

namespace {

// Case is ignored, so "Game.EXE" passes. The length check must come first, as the start of the
// comparison is counted back from the end of the name.
bool EndsWithExe(std::u16string_view name) {
    constexpr std::u16string_view kExe = u".exe";
    if (name.size() < kExe.size()) {
        return false;
    }
    return std::equal(kExe.begin(), kExe.end(), name.end() - kExe.size(),
                      [](char16_t a, char16_t b) {
                          // Only ASCII units go through tolower, which is undefined for values
                          // outside the unsigned char range; others are compared as they are.
                          return a == (b < 0x80 ? static_cast<char16_t>(std::tolower(b)) : b);
                      });
}

void SlotWarnings(const engine::KeySlot& slot, const std::string& at,
                  std::vector<std::string>& out) {
    switch (slot.action) {
        case engine::ActionMacro:
            // The count matters only in this play mode; a 0 beside another mode gives no line.
            if (slot.playMode == engine::PlayRepeatCount && slot.repeatCount == 0) {
                out.push_back(Member(at, "repeat_count") + ": 0 plays the macro no times");
            }
            break;
        case engine::ActionHoldKey: {
            // Only the first step is looked at. An end marker here means that the macro is empty.
            const std::uint8_t vk = slot.macro[0].vk;
            if (vk == engine::kStepEnd || vk == engine::kStepDelay || engine::IsShortcutCode(vk)) {
                out.push_back(
                    Member(at, "macro") +
                    ": hold_key holds the first step's key, and the first step is no key");
            }
            break;
        }
        case engine::ActionLaunch:
            if (engine::TextView(slot.programPath).view().empty()) {
                out.push_back(Member(at, "program") + ": a launch with no program does nothing");
            }
            break;
        default:
            break;
    }
}

}  // namespace

std::vector<std::string> Warnings(const Configuration& c) {
    std::vector<std::string> out;
    std::set<std::u16string> tablesSeen;
    const std::uint32_t used = engine::ClampedProfileCount(*c.config);
    for (std::uint32_t i = 0; i < used; ++i) {
        const engine::ProfileRecord& p = c.config->profiles[i];
        const std::string at = Element("profiles", i);
        const std::u16string linked(engine::TextView(p.linkedProgram).view());
        // The path test comes first: "C:\game.exe" is reported as a path although it ends in .exe,
        // and "game" gets the other message.
        if (!linked.empty()) {
            // The switch compares the file name of the foreground program.
            if (linked.find_first_of(u"\\/:") != std::u16string::npos) {
                out.push_back(Member(at, "linked_program") +
                              ": only a program's file name such as game.exe is matched, "
                              "not a path");
            } else if (!EndsWithExe(linked)) {
                out.push_back(Member(at, "linked_program") +
                              ": does not end in .exe, so no program matches it");
            }
        }
        const std::u16string slotValue(engine::TextView(p.slotValueName).view());
        const auto table = c.tables.find(slotValue);
        // Profiles with the same slotValueName share one table. insert reports a repeated name, so
        // the table's warnings appear once, under the first profile that uses it.
        if (table == c.tables.end() || !tablesSeen.insert(slotValue).second) {
            continue;
        }
        for (std::uint32_t m = 0; m < engine::kModes; ++m) {
            for (std::uint32_t k = 0; k < engine::kKeysPerMode; ++k) {
                SlotWarnings(table->second->slots[m][k],
                             Member(Member(Member(at, "keys"), ModeLabel(m)), GKeyLabel(k)), out);
            }
        }
    }
    return out;
}

}  // namespace profile_formats
