// Files named on the command line. Names arrive as UTF-8 whatever the
// system's code page, so that a path in any language reaches the file.
#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace d73ctl {

std::filesystem::path PathFromUtf8(std::string_view name);
std::string PathToUtf8(const std::filesystem::path& path);

// The file's bytes, or all of in when name is "-"; nullopt when it cannot
// be read.
std::optional<std::string> ReadInput(const std::string& name, std::istream& in);
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// Where import keeps what it replaces: the user's local application data
// on Windows, $XDG_STATE_HOME (or ~/.local/state) elsewhere.
std::filesystem::path BackupDirectory();

}  // namespace d73ctl
