// Settings that are stored as given but can do nothing: worth telling the
// person who made them, not worth refusing a file for.
#pragma once

#include <string>
#include <vector>

#include "shipped/profile_formats/configuration.h"

namespace profile_formats {

// One line each, starting with the file's path of the value.
std::vector<std::string> Warnings(const Configuration& configuration);

}  // namespace profile_formats
