// Reading and writing the whole configuration in the settings key, with the
// records' own byte images, as the configuration program stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shipped/profile_formats/configuration.h"

namespace profile_formats {

// nullopt with a reason when there is no settings key or no "config" of the
// right size.
std::optional<Configuration> ReadConfiguration(std::string& error);

// The key slot tables first, then "config", "currentprofile" and
// "currentmode", so that an agent reloading meanwhile never finds a profile
// whose table is not there yet. A whole-config copy stored under a used
// profile's name is rewritten too: the agent loads that copy in place of
// "config", and a stale one would undo the import. False with a reason
// when a write fails.
bool WriteConfiguration(const Configuration& configuration, std::string& error);

// The keyboard's backlight level 0..3 as the agent last recorded it;
// nullopt when nothing is recorded or the value is no level.
std::optional<std::uint32_t> ReadBacklightLevel();

}  // namespace profile_formats
