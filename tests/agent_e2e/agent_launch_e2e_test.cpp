// A G-key assigned a program starts it, and the shell library is loaded by
// that first launch, not while the agent idles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "agent/agent_messages.h"
#include "agent_e2e_fixture.h"
#include "engine/text_field.h"
#include "launch_probe.h"

namespace agent_e2e {
namespace {

using platform::win32::KernelHandle;

// Compares names without regard to case, as the loader may report "SHELL32.dll" for "shell32.dll".
// A failed snapshot gives false too, so false alone does not prove that the module is absent.
bool HasModule(DWORD process, std::wstring name) {
    const KernelHandle snapshot(platform::win32::nullIfInvalid(
        ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process)));
    MODULEENTRY32W entry{};
    // Module32FirstW fails unless the record's size is set beforehand.
    entry.dwSize = sizeof entry;
    const auto lower = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        return text;
    };
    name = lower(name);
    for (BOOL more = snapshot && ::Module32FirstW(snapshot.get(), &entry); more;
         more = ::Module32NextW(snapshot.get(), &entry)) {
        if (lower(entry.szModule) == name) {
            return true;
        }
    }
    return false;
}

TEST_F(AgentEndToEnd, GKeyAssignedAProgramStartsItAndOnlyThenLoadsTheShell) {
    // Every process with windows has user32.dll, so this shows that the listing works; without it,
    // a failed snapshot would let the next check pass for nothing.
    ASSERT_TRUE(HasModule(agent_->id(), L"user32.dll")) << "the agent's modules cannot be listed";
    EXPECT_FALSE(HasModule(agent_->id(), L"shell32.dll")) << "loaded while idle";

    const auto edited = std::make_unique<engine::KeySlotTable>(*slots_);
    edited->slots[0][0].action = engine::ActionLaunch;
    const std::u16string program =
        platform::win32::BesideThisProgram(platform::win32::kLaunchProbeExe);
    engine::TextField& path = edited->slots[0][0].programPath;
    // Strictly less, so that at least one terminating zero is left after the path.
    ASSERT_LT(program.size(), std::size(path));
    // Clears the whole field first, so no tail of a longer earlier path stays behind the new one.
    std::fill(std::begin(path), std::end(path), u'\0');
    std::copy(program.begin(), program.end(), std::begin(path));
    ASSERT_TRUE(WriteBinary(kSlotValue, BytesOf(*edited)));
    ASSERT_EQ(sendToAgent(agent::WM_RELOAD_PROFILES), 0);

    // Created before the key press, so the started program cannot signal too early; manual reset
    // keeps the signal until the wait sees it.
    const KernelHandle ran(
        ::CreateEventW(nullptr, TRUE, FALSE, platform::win32::kLaunchProbeEvent));
    ASSERT_TRUE(ran);
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(::WaitForSingleObject(ran.get(), 20000), WAIT_OBJECT_0) << "the program did not run";
    EXPECT_TRUE(HasModule(agent_->id(), L"shell32.dll"));
}

}  // namespace
}  // namespace agent_e2e
