// The JSON files d73ctl reads and writes, from the window's Import and
// Export: the same library does both, so a file moves freely between them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shipped/profile_formats/configuration.h"

namespace config_model {

// Empty, or why the file could not be written.
std::string ExportFile(const profile_formats::Configuration& c, const std::filesystem::path& path);
// nullopt with the reason (naming the first wrong value) when the file is
// not a configuration.
std::optional<profile_formats::Configuration> ImportFile(const std::filesystem::path& path,
                                                         std::string& error);

}  // namespace config_model
