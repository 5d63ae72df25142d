/*
 * Compares two configurations and returns the differences as lines of text: first the switches,
 * then the current profile and mode, then profile by profile. Profiles are matched by index, so
 * one that moves to another position is compared with whatever stood there before. KeyChanges does
 * the same for the key slots of one profile and appends to the same list. Comparisons are largely
 * on raw bytes, with general "stored details" lines for differences that no other line describes.
 * Both configurations are only read.
 */
#include "shipped/profile_formats/configuration_changes.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/profile_loader.h"
#include "engine/text_field.h"
#include "platform/text_encoding.h"
#include "shipped/profile_formats/value_names.h"

namespace profile_formats {

namespace {

std::string Printable(const engine::TextField& field) {
    return platform::toUtf8(engine::TextView(field).view());
}

// The number shown counts from 1, so index 0 reads as profile 1. The index must belong to the
// given config: a removed profile is labelled from the old one.
std::string ProfileLabel(const engine::ConfigBlock& config, std::uint32_t i) {
    return "profile " + std::to_string(i + 1) + " \"" + Printable(config.profiles[i].name) + "\"";
}

// The profile's slotValueName is the key into c.tables. The result is null when no table has that
// name, and otherwise points into c, which keeps ownership.
const engine::KeySlotTable* TableOf(const Configuration& c, std::uint32_t i) {
    const auto found =
        c.tables.find(std::u16string(engine::TextView(c.config->profiles[i].slotValueName).view()));
    return found == c.tables.end() ? nullptr : found->second.get();
}

// Every byte of the slot counts, including those its present action may not use.
bool Same(const engine::KeySlot& a, const engine::KeySlot& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void KeyChanges(const std::string& label, const engine::KeySlotTable* before,
                const engine::KeySlotTable& after, std::vector<std::string>& out) {
    // Without an earlier table the keys are compared with a freshly reset one, so keys still in
    // their reset state give no line.
    const auto reset = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*reset);
    for (std::uint32_t m = 0; m < engine::kModes; ++m) {
        for (std::uint32_t k = 0; k < engine::kKeysPerMode; ++k) {
            const engine::KeySlot& old = (before ? *before : *reset).slots[m][k];
            const engine::KeySlot& now = after.slots[m][k];
            if (Same(old, now)) {
                continue;
            }
            const std::string at = label + " " + ModeLabel(m) + " " + GKeyLabel(k);
            const bool had = old.action != engine::ActionNone;
            const bool has = now.action != engine::ActionNone;
            // "changed" also covers two slots that both have no action but differ in other bytes.
            out.push_back(at + (had && !has   ? ": assignment removed"
                                : !had && has ? ": assignment added"
                                              : ": changed"));
            const std::u16string target(engine::TextView(now.programPath).view());
            // This line comes on top of the one above, and only when the launch or its target is
            // new. A launch slot with the same program but another changed byte gives just ":
            // changed".
            if (now.action == engine::ActionLaunch && !target.empty() &&
                (old.action != engine::ActionLaunch ||
                 target != engine::TextView(old.programPath).view())) {
                out.push_back(at + ": will launch " + platform::toUtf8(target));
            }
        }
    }
}

}  // namespace

std::vector<std::string> Changes(const Configuration* before, const Configuration& after) {
    std::vector<std::string> out;
    const engine::ConfigBlock& now = *after.config;
    const std::uint32_t newCount = engine::ClampedProfileCount(now);
    const std::uint32_t oldCount = before ? engine::ClampedProfileCount(*before->config) : 0;
    // Only zero against nonzero matters: a stored 1 that becomes 2 gives no line here.
    if (before && (before->config->agentDisabled != 0) != (now.agentDisabled != 0)) {
        out.push_back(now.agentDisabled != 0 ? "the agent will be switched off"
                                             : "the agent will be switched on");
    }
    if (before && (before->config->osdEnabled != 0) != (now.osdEnabled != 0)) {
        out.push_back(now.osdEnabled != 0 ? "profile and mode changes will be shown on screen"
                                          : "profile and mode changes will not be shown on screen");
    }
    // The check against newCount keeps the label within the profiles in use; an unset or larger
    // index gives no line.
    if (before && after.currentProfile && *after.currentProfile < newCount &&
        before->currentProfile != after.currentProfile) {
        out.push_back("the current profile will be " + ProfileLabel(now, *after.currentProfile));
    }
    if (before && after.currentMode && *after.currentMode < engine::kModes &&
        before->currentMode != after.currentMode) {
        out.push_back("the current mode will be " + ModeLabel(*after.currentMode));
    }
    // Going up to the larger count covers both directions: with 3 profiles before and 2 after,
    // index 2 is reported as removed; the other way round, as added.
    for (std::uint32_t i = 0; i < std::max(newCount, oldCount); ++i) {
        if (i >= newCount) {
            out.push_back(ProfileLabel(*before->config, i) + ": removed");
            continue;
        }
        const std::string label = ProfileLabel(now, i);
        const engine::KeySlotTable* newTable = TableOf(after, i);
        if (i >= oldCount) {
            out.push_back(label + ": added");
            if (newTable) {
                KeyChanges(label, nullptr, *newTable, out);
            }
            continue;
        }
        // Remembers the length of the list, so that the general line below appears only if this
        // profile got no specific one.
        const std::size_t said = out.size();
        const engine::ProfileRecord& o = before->config->profiles[i];
        const engine::ProfileRecord& n = now.profiles[i];
        if (std::memcmp(&o.name, &n.name, sizeof o.name) != 0) {
            out.push_back(label + ": renamed from \"" + Printable(o.name) + "\"");
        }
        if (std::memcmp(&o.linkedProgram, &n.linkedProgram, sizeof o.linkedProgram) != 0) {
            out.push_back(label + ": linked program now \"" + Printable(n.linkedProgram) + "\"");
        }
        if (std::memcmp(&o.modeLights, &n.modeLights, sizeof o.modeLights) != 0) {
            out.push_back(label + ": lighting changed");
        }
        if (out.size() == said && std::memcmp(&o, &n, sizeof o) != 0) {
            out.push_back(label + ": stored details changed");
        }
        if (newTable) {
            KeyChanges(label, TableOf(*before, i), *newTable, out);
        }
    }
    // Reached with nothing said so far, for instance when a switch went from 1 to 2. The size is
    // that of the whole block, not of the pointer to it.
    if (out.empty() && before &&
        std::memcmp(before->config.get(), after.config.get(), sizeof *after.config) != 0) {
        out.push_back("stored details of the profile table changed");
    }
    return out;
}

}  // namespace profile_formats
