// Small edits of what is stored, one command each.
#include <cstring>
#include <memory>

#include "engine/profile_loader.h"
#include "engine/text_field.h"
#include "platform/text_encoding.h"
#include "shipped/d73ctl/command_support.h"
#include "shipped/d73ctl/commands.h"
#include "shipped/d73ctl/exit_codes.h"
#include "shipped/profile_formats/json_text.h"
#include "shipped/profile_formats/key_names.h"
#include "shipped/profile_formats/record_json_export.h"
#include "shipped/profile_formats/slot_edits.h"
#include "shipped/profile_formats/value_names.h"

namespace d73ctl {

using profile_formats::Configuration;

namespace {

std::string Printable(const engine::TextField& field) {
    return platform::toUtf8(engine::TextView(field).view());
}

std::string Label(std::uint32_t profile, std::uint32_t mode, std::uint32_t key) {
    return "profile " + std::to_string(profile) + " " + profile_formats::ModeLabel(mode - 1) + " " +
           profile_formats::GKeyLabel(key - 1);
}

// The stored configuration ready for an edit of profile (from 1). What
// the edit does not touch is stored back as it was read, except the current
// profile and mode: the agent owns those, and a stored value beyond the
// profiles must not be written back.
std::optional<Configuration> ForEdit(std::uint32_t profile, int& code, std::ostream& err) {
    // A failing step leaves its exit code in code, which the commands return unchanged when they
    // get nullopt. The check has to pass first because callers go on to index profiles[profile -
    // 1].
    auto configuration = LoadStored(code, err);
    if (!configuration || !CheckProfile(*configuration, profile, code, err)) {
        return std::nullopt;
    }
    configuration->currentProfile.reset();
    configuration->currentMode.reset();
    return configuration;
}

// The profile's key table; a reset one when none is stored yet.
engine::KeySlotTable& TableFor(Configuration& c, std::uint32_t profile) {
    // Tables are found by the profile's slotValueName, not by its number, so profile must have
    // passed CheckProfile before it serves as an index here.
    const std::u16string name(
        engine::TextView(c.config->profiles[profile - 1].slotValueName).view());
    // operator[] adds an empty pointer for a name not seen yet, and the branch below fills it. The
    // table belongs to c, so a change made through the returned reference is stored with c.
    auto& table = c.tables[name];
    if (!table) {
        table = std::make_unique<engine::KeySlotTable>();
        engine::ResetKeySlots(*table);
    }
    return *table;
}

std::optional<std::uint8_t> KeyCode(const std::string& name, const char* option,
                                    std::ostream& err) {
    const auto vk = profile_formats::KeyFromName(name);
    if (!vk) {
        err << "d73ctl: " << option << ": unknown key name \"" << name
            << "\" (names as in the exported file: A, F5, Space, LCtrl, Num1...)\n";
    }
    return vk;
}

// N is deduced from the table passed in, so one function serves both play modes and delay modes.
// The match is exact, and a miss lists each known name on err.
template <std::size_t N>
std::optional<std::uint8_t> Named(const std::string& name,
                                  const profile_formats::ValueName (&names)[N], const char* option,
                                  std::ostream& err) {
    for (const auto& entry : names) {
        if (entry.name == name) {
            return entry.value;
        }
    }
    err << "d73ctl: " << option << ": unknown name \"" << name << "\" (known:";
    for (const auto& entry : names) {
        err << " " << entry.name;
    }
    err << ")\n";
    return std::nullopt;
}

// Applies the assignment to slot; false, with the reason on err, when a
// value of it is wrong.
bool Apply(const KeyAssignment& a, engine::KeySlot& slot, std::ostream& err) {
    // At most one of the four actions is applied: text wins over tap, tap over hold, hold over
    // launch. With none given the slot keeps its action and only the settings further down change.
    // A false return can leave slot partly changed, which does no harm because SetKey then returns
    // without storing.
    if (a.text) {
        if (const std::string problem = profile_formats::AssignText(slot, *a.text);
            !problem.empty()) {
            err << "d73ctl: --text: " << problem << "\n";
            return false;
        }
    } else if (a.tap || a.hold) {
        const auto vk = KeyCode(a.tap ? *a.tap : *a.hold, a.tap ? "--tap" : "--hold", err);
        if (!vk) {
            return false;
        }
        if (a.tap) {
            profile_formats::AssignTap(slot, *vk);
        } else {
            profile_formats::AssignHold(slot, *vk);
        }
    } else if (a.launch) {
        const auto target = platform::fromUtf8(*a.launch);
        // The length is counted in units of the decoded text, not in UTF-8 bytes, and must stay
        // below kTextUnits. Text that does not decode gets the same message as an empty or
        // overlong one.
        if (!target || target->empty() || target->size() >= engine::kTextUnits) {
            err << "d73ctl: --launch: a program of 1 to " << engine::kTextUnits - 1
                << " characters is expected\n";
            return false;
        }
        profile_formats::AssignLaunch(slot, *target);
    }
    if (a.play) {
        const auto mode = Named(*a.play, profile_formats::kPlayModeNames, "--play", err);
        if (!mode) {
            return false;
        }
        slot.playMode = *mode;
    }
    if (a.recordDelay) {
        const auto mode =
            Named(*a.recordDelay, profile_formats::kDelayModeNames, "--record-delay", err);
        if (!mode) {
            return false;
        }
        slot.delayMode = *mode;
    }
    if (a.repeat) {
        slot.repeatCount = static_cast<std::uint16_t>(*a.repeat);
        // A count given alone also selects the mode that uses it: repeat 3 without play sets
        // PlayRepeatCount, while repeat 3 with play keeps the mode named there.
        if (!a.play) {
            slot.playMode = engine::PlayRepeatCount;
        }
    }
    if (a.postDelay) {
        slot.postDelay = static_cast<std::uint16_t>(*a.postDelay);
    }
    return true;
}

}  // namespace

int ListProfiles(std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    const auto c = LoadStored(code, err);
    if (!c) {
        return code;
    }
    const std::uint32_t count = engine::ClampedProfileCount(*c->config);
    for (std::uint32_t i = 0; i < count; ++i) {
        const engine::ProfileRecord& p = c->config->profiles[i];
        // currentProfile counts from 0 and the printed number from 1, so a stored 2 puts the star
        // on row 3. Without a stored value the star goes to profile 1.
        out << (c->currentProfile.value_or(0) == i ? "* " : "  ") << i + 1 << "  "
            << Printable(p.name);
        if (const std::string linked = Printable(p.linkedProgram); !linked.empty()) {
            out << "  (with " << linked << ")";
        }
        out << "\n";
    }
    return kExitOk;
}

int ShowKey(std::uint32_t profile, std::uint32_t mode, std::uint32_t key, std::ostream& out,
            std::ostream& err) {
    int code = kExitOk;
    // ForEdit serves here only to load and to check the profile. Nothing is stored afterwards, so
    // a table that TableFor adds exists in this copy alone.
    auto c = ForEdit(profile, code, err);
    if (!c) {
        return code;
    }
    // Only profile has been checked, so mode and key must arrive counted from 1 and within the
    // table: mode 1 and key 3 read slots[0][2].
    const engine::KeySlot& slot = TableFor(*c, profile).slots[mode - 1][key - 1];
    out << Label(profile, mode, key) << ":\n"
        << profile_formats::Layout(profile_formats::ReadableSlot(slot, key - 1));
    if (slot.action == engine::ActionNone) {
        out << "(nothing assigned)\n";
    }
    return kExitOk;
}

int SetKey(std::uint32_t profile, std::uint32_t mode, std::uint32_t key,
           const KeyAssignment& assignment, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto c = ForEdit(profile, code, err);
    if (!c) {
        return code;
    }
    // slot refers into c, so what Apply changes here is what StoreAndReload receives. mode and key
    // need the same range as in ShowKey.
    engine::KeySlot& slot = TableFor(*c, profile).slots[mode - 1][key - 1];
    if (!Apply(assignment, slot, err)) {
        return kExitUsage;
    }
    // The path counts profiles from 0, so profile 2 becomes profiles[1], while Label still says 2.
    // Warnings come before the store and do not stop it.
    PrintWarnings(*c, err,
                  "profiles[" + std::to_string(profile - 1) + "].keys." +
                      profile_formats::ModeLabel(mode - 1) + "." +
                      profile_formats::GKeyLabel(key - 1));
    return StoreAndReload(*c, Label(profile, mode, key) + " stored", out, err);
}

int Link(std::uint32_t profile, const std::string& program, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto c = ForEdit(profile, code, err);
    if (!c) {
        return code;
    }
    // Unlike a launch target, an empty name is accepted, since that is how a profile is unlinked.
    const auto name = platform::fromUtf8(program);
    if (!name || name->size() >= engine::kTextUnits) {
        err << "d73ctl: a program name of up to " << engine::kTextUnits - 1
            << " characters is expected\n";
        return kExitUsage;
    }
    engine::TextField& linked = c->config->profiles[profile - 1].linkedProgram;
    // Zeroing the whole field first leaves nothing of a longer earlier name behind the new one.
    std::memset(&linked, 0, sizeof linked);
    engine::SetText(linked, *name);
    PrintWarnings(*c, err, "profiles[" + std::to_string(profile - 1) + "].linked_program");
    const std::string done = "profile " + std::to_string(profile) +
                             (name->empty() ? " unlinked" : " linked to " + program);
    return StoreAndReload(*c, done, out, err);
}

int SetEnabled(bool enabled, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    // The switch belongs to the whole configuration; profile 1 is passed only because ForEdit
    // needs one to check.
    auto c = ForEdit(1, code, err);
    if (!c) {
        return code;
    }
    c->config->agentDisabled = enabled ? 0 : 1;
    return StoreAndReload(
        *c, enabled ? "G-key assignments switched on" : "G-key assignments switched off", out, err);
}

}  // namespace d73ctl
