/*
 * Edits a configuration in memory: an array of profile records, plus a map of key tables joined to
 * them by the text in each record's slotValueName. Edits that can be refused finish their checks
 * before changing anything and return the reason as text, with an empty string for success.
 * Profiles are addressed by position, so deleting one shifts those after it and the current
 * selection has to follow. A record may lack its table until TableOf makes one.
 */
#include "shipped/config/profile_edits.h"

#include <cstring>
#include <set>

#include "engine/profile_loader.h"
#include "engine/text_field.h"

namespace config_model {

namespace {

using profile_formats::Configuration;

std::uint32_t Count(const Configuration& c) {
    return engine::ClampedProfileCount(*c.config);
}

std::u16string SlotValueOf(const engine::ProfileRecord& p) {
    return std::u16string(engine::TextView(p.slotValueName).view());
}

// Picks the lowest free number, so with "1" and "3" taken the result is "2". Both records and
// tables are searched, since a record can exist before its table and a table can be left without a
// record.
std::u16string FreeSlotValueName(const Configuration& c) {
    std::set<std::u16string> used;
    for (std::uint32_t i = 0; i < Count(c); ++i) {
        used.insert(SlotValueOf(c.config->profiles[i]));
    }
    for (const auto& [name, table] : c.tables) {
        used.insert(name);
    }
    for (std::uint32_t n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        std::u16string name(digits.begin(), digits.end());
        if (!used.contains(name)) {
            return name;
        }
    }
}

std::string CheckName(std::u16string_view name) {
    if (name.empty()) {
        return "a profile needs a name";
    }
    // The limit counts UTF-16 units, so a character stored as a surrogate pair uses two.
    if (name.size() >= engine::kTextUnits) {
        return "a profile name holds at most 259 characters";
    }
    return {};
}

std::string CheckIndex(const Configuration& c, std::uint32_t index) {
    return index < Count(c) ? std::string() : "there is no such profile";
}

// The caller must have checked the name and that there is room, as neither is tested here. The
// slot value goes back to the caller, who stores the new table under it.
engine::ProfileRecord& AppendRecord(Configuration& c, std::u16string_view name,
                                    std::u16string& slotValue) {
    const std::uint32_t at = Count(c);
    slotValue = FreeSlotValueName(c);
    engine::ProfileRecord& p = c.config->profiles[at];
    std::memset(&p, 0, sizeof p);
    engine::SetText(p.name, name);
    engine::SetText(p.slotValueName, slotValue);
    c.config->profileCount = at + 1;
    return p;
}

// Expects a zeroed record and sets only these two fields in each mode.
void FreshLighting(engine::ProfileRecord& p) {
    for (engine::ModeLightRecord& light : p.modeLights) {
        light.colour = 0xFF;
        light.speedIndex = 6;
    }
}

}  // namespace

void NewConfiguration(Configuration& c) {
    std::memset(c.config.get(), 0, sizeof *c.config);
    c.tables.clear();
    engine::ProfileRecord& p = c.config->profiles[0];
    engine::SetText(p.name, u"Profile 1");
    engine::SetText(p.slotValueName, u"1");
    FreshLighting(p);
    c.config->profileCount = 1;
    c.currentProfile = 0;
    c.currentMode = 0;
    // This comes last because the table is looked up by the slot value written above.
    TableOf(c, 0);
}

std::string AddProfile(Configuration& c, std::u16string_view name) {
    if (auto why = CheckName(name); !why.empty()) {
        return why;
    }
    if (Count(c) >= engine::kMaxProfiles) {
        return "there can be at most 100 profiles";
    }
    std::u16string slotValue;
    FreshLighting(AppendRecord(c, name, slotValue));
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    c.tables[slotValue] = std::move(table);
    return {};
}

std::string DuplicateProfile(Configuration& c, std::uint32_t from, std::u16string_view name) {
    if (auto why = CheckIndex(c, from); !why.empty()) {
        return why;
    }
    if (auto why = CheckName(name); !why.empty()) {
        return why;
    }
    if (Count(c) >= engine::kMaxProfiles) {
        return "there can be at most 100 profiles";
    }
    const engine::ProfileRecord source = c.config->profiles[from];
    // A deep copy, so later key edits to one profile leave the other alone. If the source has no
    // table yet, TableOf first gives it a reset one.
    auto table = std::make_unique<engine::KeySlotTable>(TableOf(c, from));
    std::u16string slotValue;
    engine::ProfileRecord& p = AppendRecord(c, name, slotValue);
    std::memcpy(&p.linkedProgram, &source.linkedProgram, sizeof p.linkedProgram);
    p.switchLock = source.switchLock;
    std::memcpy(&p.modeLights, &source.modeLights, sizeof p.modeLights);
    c.tables[slotValue] = std::move(table);
    return {};
}

std::string DeleteProfile(Configuration& c, std::uint32_t index) {
    if (auto why = CheckIndex(c, index); !why.empty()) {
        return why;
    }
    const std::uint32_t count = Count(c);
    if (count == 1) {
        return "the last profile cannot be deleted";
    }
    // Copied out now, because the move below overwrites this record.
    const std::u16string slotValue = SlotValueOf(c.config->profiles[index]);
    engine::ProfileRecord* profiles = c.config->profiles;
    // With four profiles and index 1, records 2 and 3 move down to 1 and 2, and the vacated record
    // 3 is cleared. Deleting the last one moves nothing.
    std::memmove(&profiles[index], &profiles[index + 1],
                 (count - index - 1) * sizeof(engine::ProfileRecord));
    std::memset(&profiles[count - 1], 0, sizeof(engine::ProfileRecord));
    c.config->profileCount = count - 1;
    // Another profile may share the table value; it stays while one does.
    bool shared = false;
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        shared = shared || SlotValueOf(profiles[i]) == slotValue;
    }
    if (!shared) {
        c.tables.erase(slotValue);
    }
    // The selection keeps pointing at the same profile: if 3 is current and 1 is deleted, it
    // becomes 2. If the current profile itself goes, the first takes over; an unset selection
    // stays unset.
    if (c.currentProfile) {
        if (*c.currentProfile == index || *c.currentProfile >= count) {
            c.currentProfile = 0;
        } else if (*c.currentProfile > index) {
            c.currentProfile = *c.currentProfile - 1;
        }
    }
    return {};
}

std::string RenameProfile(Configuration& c, std::uint32_t index, std::u16string_view name) {
    if (auto why = CheckIndex(c, index); !why.empty()) {
        return why;
    }
    if (auto why = CheckName(name); !why.empty()) {
        return why;
    }
    // The slot value is left alone, so the profile keeps its key table. Duplicate names are
    // accepted.
    engine::SetText(c.config->profiles[index].name, name);
    return {};
}

std::string SetLinkedProgram(Configuration& c, std::uint32_t index, std::u16string_view program) {
    if (auto why = CheckIndex(c, index); !why.empty()) {
        return why;
    }
    // Unlike a profile name, this text may be empty.
    if (program.size() >= engine::kTextUnits) {
        return "a program name holds at most 259 characters";
    }
    engine::SetText(c.config->profiles[index].linkedProgram, program);
    return {};
}

std::string SetSwitchLock(Configuration& c, std::uint32_t index, bool locked) {
    if (auto why = CheckIndex(c, index); !why.empty()) {
        return why;
    }
    c.config->profiles[index].switchLock = locked ? 1 : 0;
    return {};
}

std::string SelectProfile(Configuration& c, std::uint32_t index) {
    if (auto why = CheckIndex(c, index); !why.empty()) {
        return why;
    }
    c.currentProfile = index;
    return {};
}

// The index must already be valid. Profiles with the same slot value get the same table, so an
// edit through one shows in the other.
engine::KeySlotTable& TableOf(Configuration& c, std::uint32_t index) {
    const std::u16string name = SlotValueOf(c.config->profiles[index]);
    // The lookup inserts a null entry for an unknown name, so the test below covers both a missing
    // and a null table.
    auto& table = c.tables[name];
    if (!table) {
        table = std::make_unique<engine::KeySlotTable>();
        engine::ResetKeySlots(*table);
    }
    return *table;
}

}  // namespace config_model
