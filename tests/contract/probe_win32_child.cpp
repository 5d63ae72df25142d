// contract_probe_child.exe <mutex name>: creates the named mutex in a process
// of its own and exits with 1 when it already existed, 0 when it was new,
// 2 when it could not be created.
#include <memory>

#include "unique.h"

#include <shellapi.h>

int main() {
    int count = 0;
    LPWSTR* raw = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (raw == nullptr) {
        return 2;
    }
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> args(raw, &::LocalFree);
    if (count != 2) {
        return 2;
    }
    const platform::win32::KernelHandle mutex(::CreateMutexW(nullptr, FALSE, raw[1]));
    const DWORD error = ::GetLastError();
    if (!mutex) {
        return 2;
    }
    return error == ERROR_ALREADY_EXISTS ? 1 : 0;
}
