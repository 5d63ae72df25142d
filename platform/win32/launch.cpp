// Starting programs.

#include "platform/launch.h"
#include "unique.h"

#include <shellapi.h>

namespace platform {

bool shellOpen(std::u16string_view target, int show) {
    const std::wstring file = win32::toWide(target);
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, show);
    // Not a real instance handle: values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool startProcess(std::u16string_view fullPath, std::u16string_view arguments, int show) {
    const std::wstring application = win32::toWide(fullPath);
    // The quoted path is the program's argv[0]; CreateProcessW may write
    // into the command line, so it lives in a mutable buffer.
    std::wstring commandLine = L"\"" + application + L"\"";
    if (!arguments.empty()) {
        commandLine += L' ';
        commandLine += win32::toWide(arguments);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION created{};
    if (::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                         nullptr, nullptr, &startup, &created) == FALSE) {
        return false;
    }
    const win32::KernelHandle process(created.hProcess);
    const win32::KernelHandle thread(created.hThread);
    return true;
}

}  // namespace platform
