// Starting programs.

#include "platform/launch.h"
#include "system_library.h"
#include "unique.h"

#include <objbase.h>
#include <shellapi.h>

namespace platform {

namespace {

using ShellExecuteExFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

// shell32 is loaded the first time something is opened, not at start: most
// users never assign a program to a key. It then stays for the life of the
// process (never freed): what ShellExecuteEx starts may still run its code.
ShellExecuteExFn shellExecuteEx() {
    static const ShellExecuteExFn function = [] {
        const HMODULE shell32 = win32::loadSystemLibrary(L"shell32.dll").release();
        return shell32 == nullptr ? nullptr
                                  : win32::procAs<ShellExecuteExFn>(shell32, "ShellExecuteExW");
    }();
    return function;
}

}  // namespace

ShellApartment ShellApartment::enter() {
    ShellApartment apartment;
    // S_FALSE (already in this apartment) counts too: each success is
    // balanced by its own CoUninitialize.
    apartment.entered_ =
        SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    return apartment;
}

ShellApartment::~ShellApartment() {
    if (entered_) {
        ::CoUninitialize();
    }
}

ShellApartment& ShellApartment::operator=(ShellApartment&& other) noexcept {
    if (this != &other) {
        if (entered_) {
            ::CoUninitialize();
        }
        entered_ = other.entered_;
        other.entered_ = false;
    }
    return *this;
}

bool shellOpen(std::u16string_view target, int show) {
    const ShellExecuteExFn execute = shellExecuteEx();
    if (execute == nullptr) {
        return false;
    }
    const std::wstring file = win32::toWide(target);
    // The agent reports nothing to the user: without SEE_MASK_FLAG_NO_UI a
    // missing target would put a modal error box on the agent's thread.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = show;
    return execute(&info) != FALSE;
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
