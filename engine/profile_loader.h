// Loading the profile table, the current profile and mode and the current
// profile's key assignments from the settings key, and creating the key with
// a first profile for a new user. Window thread only; the playback worker
// may play from the key slots meanwhile, and sees a reload only at the start
// of its next play.
#pragma once

#include <string_view>

#include "engine/agent_state.h"
#include "engine/key_slot.h"
#include "engine/settings_key.h"

namespace engine {

inline constexpr std::u16string_view kConfigValue = u"config";
// The first profile of a new key: its slot value and the string-table item
// its name begins with.
inline constexpr std::u16string_view kFirstSlotValueName = u"1";
inline constexpr std::u16string_view kProfileNameSection = u"ManageProfile";
inline constexpr std::u16string_view kProfileNameItem = u"Profile";

// Reads, in this order, "config", "currentprofile", "currentmode", the value
// named by the current profile's name (a whole config that replaces the one
// just read) and the value named by that config's slotValueName. A value that
// is missing or longer than its target leaves the target as it was; a
// shorter one overwrites only its own length. A current profile or mode out
// of range is refused and the previous one stays. Without the key: creates
// it with one profile and reset key slots, and writes that set.
void LoadProfiles(AgentState& state);
void LoadProfiles();

// The last two reads of LoadProfiles, from an open key: the whole config
// named by the current profile's name, then the key slots named by that
// config's slotValueName, with the same rules for missing or short values.
void LoadProfileTables(const SettingsKey& key, AgentState& state);

// All bytes 0, then each slot's key index and its play and recording
// defaults; every action stays ActionNone.
void ResetKeySlots(KeySlotTable& table) noexcept;
void ResetKeySlots(AgentState& state);

}  // namespace engine
