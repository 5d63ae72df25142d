/*
 * Sorts a platform id and version number into one class number, with 0 for a missing version or an
 * unlisted platform.
 */
#include "device/os_version_class.h"

namespace device {

namespace {
constexpr std::uint32_t kPlatformWin9x = 1;
constexpr std::uint32_t kPlatformNt = 2;
}  // namespace

int ClassifyOsVersion(const std::optional<platform::OsVersion>& version) {
    if (!version) {
        return 0;
    }
    const auto [platformId, major, minor] = *version;
    if (platformId == kPlatformNt) {
        if (major < 5) {
            return 0;
        }
        if (major == 5) {
            // 5.0 gives 3; 5.1 and 5.2 both give 4.
            return minor == 0 ? 3 : 4;
        }
        if (major == 6 && minor == 0) {
            return 5;
        }
        // What remains is 6.1 and later, including major 10.
        return 6;
    }
    if (platformId == kPlatformWin9x) {
        if (major != 4) {
            return 0;
        }
        // 4.10 gives 1 and 4.90 gives 2.
        return minor < 90 ? 1 : 2;
    }
    return 0;
}

int OsVersionClass() {
    return ClassifyOsVersion(platform::osVersion());
}

}  // namespace device
