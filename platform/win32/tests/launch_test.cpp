// Starting programs as the agent does, and the shell library loaded by the
// first program opened rather than at start. A suite of its own: nothing
// else in its process may have loaded shell32 first.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>
#include "launch_probe.h"
#include "platform/launch.h"
#include "unique.h"

namespace {

using platform::win32::BesideThisProgram;
using platform::win32::KernelHandle;
using platform::win32::kLaunchProbeEvent;
using platform::win32::kLaunchProbeExe;

constexpr DWORD kRunTimeoutMs = 20000;

TEST(Launch, ShellOpenRunsTheProgramAndLoadsTheShellOnlyThen) {
    EXPECT_EQ(::GetModuleHandleW(L"shell32.dll"), nullptr) << "loaded before anything was opened";
    const KernelHandle ran(::CreateEventW(nullptr, TRUE, FALSE, kLaunchProbeEvent));
    ASSERT_TRUE(ran);

    EXPECT_TRUE(platform::shellOpen(BesideThisProgram(kLaunchProbeExe), platform::kShowHide));
    EXPECT_EQ(::WaitForSingleObject(ran.get(), kRunTimeoutMs), WAIT_OBJECT_0) << "it did not run";
    EXPECT_NE(::GetModuleHandleW(L"shell32.dll"), nullptr);
}

TEST(Launch, ShellOpenOfAMissingTargetFails) {
    EXPECT_FALSE(
        platform::shellOpen(BesideThisProgram(L"no such program.exe"), platform::kShowHide));
}

TEST(Launch, StartProcessRunsTheProgramWithItsArguments) {
    const KernelHandle ran(::CreateEventW(nullptr, TRUE, FALSE, L"D73LaunchProbeArgument"));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(platform::startProcess(BesideThisProgram(kLaunchProbeExe),
                                       u"D73LaunchProbeArgument", platform::kShowHide));
    EXPECT_EQ(::WaitForSingleObject(ran.get(), kRunTimeoutMs), WAIT_OBJECT_0) << "it did not run";
    EXPECT_FALSE(platform::startProcess(BesideThisProgram(L"no such program.exe"), u"",
                                        platform::kShowHide));
}

}  // namespace
