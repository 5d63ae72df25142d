/*
 * Turns Windows paths into host paths, putting a configurable root directory in place of a leading
 * drive. The root is shared by all threads behind a mutex, and hostPath reads it on each call, so
 * a path converted earlier keeps the root it was built with.
 */
#include "file_paths.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/sim/sim_control.h"
#include "platform/text_encoding.h"

namespace platform::sim::detail {

namespace {

struct DriveRoot {
    std::mutex mutex;
    std::filesystem::path root;  // empty: drive paths start at "/"
};

DriveRoot& driveRoot() {
    static auto* instance = new DriveRoot;
    return *instance;
}

bool isDriveLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

std::filesystem::path hostPath(std::u16string_view windowsPath) {
    std::string path = toUtf8(windowsPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool hasDrive =
        windowsPath.size() >= 2 && isDriveLetter(windowsPath[0]) && windowsPath[1] == u':';
    if (!hasDrive) {
        return std::filesystem::path(path);
    }
    // A drive letter and colon are one byte each in UTF-8, so two bytes are dropped.
    std::string rest = path.substr(2);
    DriveRoot& d = driveRoot();
    const std::lock_guard lock(d.mutex);
    if (d.root.empty()) {
        // "C:" gives "/" and "C:a.xml" gives "/a.xml".
        return std::filesystem::path(rest.empty() || rest.front() != '/' ? "/" + rest : rest);
    }
    // relative_path drops the leading slash; appending an absolute path would discard the root.
    return d.root / std::filesystem::path(rest).relative_path();
}

void resetFilePaths() {
    DriveRoot& d = driveRoot();
    const std::lock_guard lock(d.mutex);
    d.root.clear();
}

}  // namespace platform::sim::detail

namespace platform::sim {

void setDriveRoot(std::filesystem::path root) {
    detail::DriveRoot& d = detail::driveRoot();
    const std::lock_guard lock(d.mutex);
    d.root = std::move(root);
}

}  // namespace platform::sim
