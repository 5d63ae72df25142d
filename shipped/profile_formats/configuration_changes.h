// What storing one configuration over another would change, in lines a
// person reads before deciding: the switches and the current profile and
// mode, profiles and keys added, removed, changed, and every program a
// G-key would newly launch.
#pragma once

#include <string>
#include <vector>

#include "shipped/profile_formats/configuration.h"

namespace profile_formats {

// before is what is stored now; none when nothing is.
std::vector<std::string> Changes(const Configuration* before, const Configuration& after);

}  // namespace profile_formats
