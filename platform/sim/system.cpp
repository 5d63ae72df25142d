// The process around the logic: its executable path, the loadable libraries,
// the process table and the OS version.
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/backend.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

// Models the surroundings of the process in one System record behind one mutex: setters in
// platform::sim fill it, and the platform functions read it. A library has to be registered before
// it can load; loading counts a reference and hands out a module number, which later finds the
// exports and gives the reference back. Load calls are logged before they are tried, so failed
// ones appear too. The helpers taking a System& do not lock: their caller already holds the mutex,
// which is not recursive.
constexpr std::u16string_view kDefaultExecutable = u"C:\\Program Files\\Quorvel\\D73Hid.exe";
constexpr OsVersion kDefaultOsVersion{2, 10, 0};  // VER_PLATFORM_WIN32_NT 10.0

struct Library {
    std::map<std::string, void*> exports;
    // Assigned whenever loads rises from 0, so it means something only while loads is nonzero.
    std::uintptr_t module = 0;
    std::size_t loads = 0;  // LoadLibrary counts references
};

struct System {
    std::mutex mutex;
    std::u16string executable{kDefaultExecutable};
    std::optional<std::vector<ProcessEntry>> processes;  // nullopt: this process alone
    std::size_t snapshots = 0;
    std::optional<OsVersion> os = kDefaultOsVersion;
    std::map<std::u16string, Library> libraries;  // by case-folded path
    // A reset does not rewind this, so a handle kept from before the reset does not match a
    // library loaded after it.
    std::uintptr_t nextModule = 0x10000000;
    std::vector<LibraryLoad> loads;
};

System& system() {
    static auto* instance = new System;
    return *instance;
}

std::u16string_view fileName(std::u16string_view path) {
    // Either separator counts: "C:\a/b.dll" gives "b.dll". A path ending in a separator gives an
    // empty name.
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// LoadLibrary of a bare file name searches; a path must match as given.
Library* findLibrary(System& s, std::u16string_view path) {
    const std::u16string key = foldCase(path);
    if (const auto exact = s.libraries.find(key); exact != s.libraries.end()) {
        return &exact->second;
    }
    // Equal sizes mean that nothing was cut off, so the path is a bare name. "FOO.dll" then finds
    // a registered "c:\x\foo.dll"; if several directories have that file, the first in path order
    // wins.
    if (fileName(path).size() == path.size()) {
        for (auto& [registered, library] : s.libraries) {
            if (fileName(registered) == key) {
                return &library;
            }
        }
    }
    return nullptr;
}

// A drive with its root, or a UNC path: what LoadLibraryExW calls fully
// qualified.
bool fullyQualified(std::u16string_view path) {
    // "C:\x" qualifies but "C:x" does not, since it is relative to the drive's current directory.
    const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
    return drive || path.starts_with(u"\\\\");
}

UniqueLibrary load(System& s, std::u16string_view path, std::uint32_t flags) {
    if ((flags & kLoadLibrarySearchDllLoadDir) != 0 && !fullyQualified(path)) {
        return {};  // ERROR_INVALID_PARAMETER
    }
    Library* library = findLibrary(s, path);
    if (library == nullptr) {
        return {};
    }
    // Only the load that finds a count of 0 takes a new number; later ones share it. The first
    // library gets 0x10000000, the next 0x10010000.
    if (library->loads++ == 0) {
        library->module = s.nextModule;
        s.nextModule += 0x10000;
    }
    return UniqueLibrary(static_cast<LibraryHandle>(library->module));
}

Library* findModule(System& s, LibraryHandle module) {
    for (auto& [path, library] : s.libraries) {
        // An unloaded library keeps its old number, so the test of loads is what makes a stale
        // handle miss.
        if (library.loads != 0 && library.module == static_cast<std::uintptr_t>(module)) {
            return &library;
        }
    }
    return nullptr;
}

}  // namespace

void resetSystem() {
    System& s = system();
    const std::lock_guard lock(s.mutex);
    s.executable = std::u16string(kDefaultExecutable);
    s.processes.reset();
    s.snapshots = 0;
    s.os = kDefaultOsVersion;
    // This drops the reference counts along with the registrations. A handle still held afterwards
    // matches nothing, and freeing it has no effect.
    s.libraries.clear();
    s.loads.clear();
}

std::size_t loadedLibraryCount() {
    System& s = system();
    const std::lock_guard lock(s.mutex);
    // Counts references rather than libraries: one library loaded twice adds 2.
    std::size_t loads = 0;
    for (const auto& [path, library] : s.libraries) {
        loads += library.loads;
    }
    return loads;
}

}  // namespace platform::sim::detail

namespace platform {

std::u16string executablePath() {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    return s.executable;
}

UniqueLibrary loadLibrary(std::u16string_view path) {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    // The false marks a plain load; loadLibraryEx logs true, which tells the two apart even when
    // its flags are 0.
    s.loads.push_back({std::u16string(path), 0, false});
    return sim::detail::load(s, path, 0);
}

UniqueLibrary loadLibraryEx(std::u16string_view path, std::uint32_t searchFlags) {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    s.loads.push_back({std::u16string(path), searchFlags, true});
    // A fully qualified path is loaded from there alone, so the search flags
    // change nothing else that the simulation models.
    return sim::detail::load(s, path, searchFlags);
}

void* libraryProc(LibraryHandle module, const char* exportName) {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    sim::detail::Library* library = sim::detail::findModule(s, module);
    // The null name has to be caught before the lookup, which would build a std::string from it.
    if (library == nullptr || exportName == nullptr) {
        return nullptr;
    }
    const auto found = library->exports.find(exportName);
    return found == library->exports.end() ? nullptr : found->second;
}

void freeLibrary(LibraryHandle module) noexcept {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    if (sim::detail::Library* library = sim::detail::findModule(s, module)) {
        // This cannot pass below zero, because findModule returns only libraries with a nonzero
        // count. At 0 the registration stays, so the library can be loaded again under a new
        // number.
        --library->loads;
    }
}

std::vector<ProcessEntry> processSnapshot() {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    ++s.snapshots;
    // A list that was set but is empty is returned empty; only an unset one falls back to this
    // process.
    if (s.processes) {
        return *s.processes;
    }
    return {
        ProcessEntry{sim::kCurrentProcessId, std::u16string(sim::detail::fileName(s.executable))}};
}

// Folds ASCII letters only: enough for the executable names the agent
// compares, where Windows would also fold other scripts.
bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return sim::detail::equalNoCase(a, b);
}

std::optional<OsVersion> osVersion() {
    auto& s = sim::detail::system();
    const std::lock_guard lock(s.mutex);
    return s.os;
}

}  // namespace platform

namespace platform::sim {

void setExecutablePath(std::u16string path) {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    s.executable = std::move(path);
}

void setProcesses(std::vector<ProcessEntry> processes) {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    s.processes = std::move(processes);
}

std::size_t processSnapshots() {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    return s.snapshots;
}

void setOsVersion(std::optional<OsVersion> version) {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    s.os = version;
}

std::vector<LibraryLoad> libraryLoads() {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    return s.loads;
}

void clearLibraryLoads() {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    s.loads.clear();
}

void registerLibrary(std::u16string path, std::map<std::string, void*> exports) {
    auto& s = detail::system();
    const std::lock_guard lock(s.mutex);
    // Registering a path again, in whatever ASCII case, replaces the exports but keeps the module
    // number and load count, so handles already open see the new exports.
    s.libraries[detail::foldCase(path)].exports = std::move(exports);
}

}  // namespace platform::sim
