/*
 * Runs a program from the test's own directory with both output streams going to one file, then
 * returns its exit code and text. A file, unlike a pipe, cannot fill up and block the tool, so the
 * wait can come before the reading. No output file, no start and no end in time all give nullopt,
 * which keeps them apart from a tool that ran and failed.
 */
#include "tool_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "beside_this_executable.h"
#include "unique.h"

namespace agent_e2e {

std::optional<ToolRun> RunTool(std::wstring_view executable, std::wstring_view arguments,
                               std::chrono::milliseconds timeout) {
    const std::wstring path = platform::win32::besideThisExecutable(executable);
    // A file of its own per run: Wine may still hold the last run's file
    // for a moment after the process has ended.
    static int runs = 0;
    const std::wstring outputPath = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                                    std::to_wstring(++runs) + L".out.txt";
    // TRUE makes the file handle inheritable; the child gets it because CreateProcessW is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    platform::win32::KernelHandle output(
        ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (output.get() == INVALID_HANDLE_VALUE) {
        // INVALID_HANDLE_VALUE is not a handle to close, so the owner has to let go of it first.
        output.release();
        return std::nullopt;
    }
    // A string of its own, not a view, because CreateProcessW needs a buffer it may write to. The
    // quoted path becomes the tool's first argument.
    std::wstring commandLine = L"\"" + path + L"\" " + std::wstring(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION created{};
    if (::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                         nullptr, nullptr, &startup, &created) == FALSE) {
        return std::nullopt;
    }
    const platform::win32::KernelHandle thread(created.hThread);
    const platform::win32::KernelHandle process(created.hProcess);
    // The child has its own copy by now, so the test gives up its write handle before it waits and
    // reads.
    output.reset();
    if (::WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        ::WaitForSingleObject(process.get(), 10000);
        return std::nullopt;
    }
    ToolRun run;
    ::GetExitCodeProcess(process.get(), &run.exitCode);
    std::ifstream in(std::filesystem::path(outputPath), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.out = text.str();
    // An open stream could keep the file from being deleted below.
    in.close();
    // The C runtime writes text with \r\n line ends, and the progress bar
    // redraws itself with \r.
    std::erase(run.out, '\r');
    ::DeleteFileW(outputPath.c_str());
    return run;
}

}  // namespace agent_e2e
