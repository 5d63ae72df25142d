// Windows paths on the Linux file system.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::sim::detail {

// "X:\\dir\\file" → <drive root>/dir/file; backslashes become slashes, so a
// path the logic builds from executablePath() names a real file.
std::filesystem::path hostPath(std::u16string_view windowsPath);

void resetFilePaths();

}  // namespace platform::sim::detail
