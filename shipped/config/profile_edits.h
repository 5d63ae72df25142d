// What the configuration window does to the profile table: each edit is a
// plain operation on the stored records, so the window only routes clicks
// here and the records stay exactly what the agent reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shipped/profile_formats/configuration.h"

namespace config_model {

// What the window edits when nothing is stored yet: one profile with fresh
// keys and lighting, as the agent makes on its first start.
void NewConfiguration(profile_formats::Configuration& c);

// Every operation returns an empty string, or why it was refused (the
// configuration is then unchanged).

// A new profile at the end of the table with fresh key assignments and
// lighting, its key table under a value name no other profile uses.
std::string AddProfile(profile_formats::Configuration& c, std::u16string_view name);
// A copy of profile `from` at the end of the table: its keys, lighting,
// linked program and lock, under a new name and value name.
std::string DuplicateProfile(profile_formats::Configuration& c, std::uint32_t from,
                             std::u16string_view name);
// Later profiles move up one place; the current profile follows its
// record, or becomes the first when it was the one deleted.
std::string DeleteProfile(profile_formats::Configuration& c, std::uint32_t index);
std::string RenameProfile(profile_formats::Configuration& c, std::uint32_t index,
                          std::u16string_view name);
// The executable file name that selects the profile; empty for none.
std::string SetLinkedProgram(profile_formats::Configuration& c, std::uint32_t index,
                             std::u16string_view program);
std::string SetSwitchLock(profile_formats::Configuration& c, std::uint32_t index, bool locked);
std::string SelectProfile(profile_formats::Configuration& c, std::uint32_t index);

// The key table of a used profile; created with fresh assignments when the
// store had none, so that the window can always edit it.
engine::KeySlotTable& TableOf(profile_formats::Configuration& c, std::uint32_t index);

}  // namespace config_model
