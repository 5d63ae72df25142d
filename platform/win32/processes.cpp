// The process list and the OS version.

#include <cwchar>
#include <string>

#include "platform/threads.h"
#include "unique.h"

#include <tlhelp32.h>

namespace platform {

std::vector<ProcessEntry> processSnapshot() {
    std::vector<ProcessEntry> processes;
    const win32::SnapshotHandle snapshot(
        win32::nullIfInvalid(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)));
    if (!snapshot) {
        return processes;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more != FALSE;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        const std::size_t length = ::wcsnlen(entry.szExeFile, MAX_PATH);
        processes.push_back({entry.th32ProcessID, win32::fromWide(entry.szExeFile, length)});
    }
    return processes;
}

bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Copies give lstrcmpiW the terminating NULs it needs.
    const std::wstring left = win32::toWide(a);
    const std::wstring right = win32::toWide(b);
    return ::lstrcmpiW(left.c_str(), right.c_str()) == 0;
}

// Without a manifest that declares Windows 8.1/10 support, GetVersionExW
// reports 6.2 on every later Windows: that is what the caller gets, as the
// call is the contract, not the true version.
std::optional<OsVersion> osVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)  // deprecated in favour of the version helpers
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    const BOOL ok = ::GetVersionExW(&info);
#if defined(_MSC_VER)
#pragma warning(pop)
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (ok == FALSE) {
        return std::nullopt;
    }
    return OsVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

}  // namespace platform
