// D73Hid-setup.exe run silently as a user would, without administrator
// rights: what it installs and starts, and what its uninstaller takes away
// and leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beside_this_executable.h"
#include "engine/config_block.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "installation.h"
#include "project_version.h"
#include "stuck_agent_window.h"
#include "tools/settings_values/settings_values.h"
#include "unique.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace {

using namespace std::chrono_literals;
using installation::Agent;
using installation::Exists;
using installation::KeyExists;
using installation::Quoted;
using installation::ReadString;

// Limits one run of the setup or uninstaller. Uninstall() applies it twice, to the process and
// then to the wait for its registry entry, so it can take up to 120 s.
constexpr auto kSetupTimeout = 60s;
constexpr auto kStartTimeout = 30s;

// Checked as present after the setup and as absent after the uninstall. d73ctl.exe is expected
// only in a build that packs it.
const std::vector<std::wstring> kInstalledFiles = {
    L"D73Hid.exe",    L"hidGetKey.dll", L"OSD.exe",       L"QvlIcon.exe",
    L"D73Config.exe", L"String.xml",    L"Uninstall.exe",
#ifdef D73_INSTALLER_PACKS_D73CTL
    L"d73ctl.exe",
#endif
};

std::wstring Wide(std::u16string_view text) {
    return platform::win32::toWide(text);
}

// Widens character by character, which is right for plain ASCII such as a version number.
std::wstring WideVersion() {
    const std::string version = D73_VERSION_STRING;
    return std::wstring(version.begin(), version.end());
}

// "FileVersion" of the file's version resource (US English, Unicode).
std::optional<std::wstring> FileVersion(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<std::byte> info(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, info.data())) {
        return std::nullopt;
    }
    void* value = nullptr;
    UINT length = 0;
    // The value points into info, so the text is copied before the buffer goes. The length counts
    // the terminator: "1.2.0" comes back as 6 and yields 5 characters. A length of 0 is refused
    // first, as subtracting 1 would wrap around.
    if (!::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\FileVersion", &value,
                          &length) ||
        length == 0) {
        return std::nullopt;
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

class InstallerTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running. The bodies count on finding no agent,
    // no registration and no stored profiles.
    void SetUp() override {
        ASSERT_EQ(::FindWindowW(nullptr, installation::kAgentTitle.c_str()), nullptr)
            << "an agent is already running in this session";
        ASSERT_FALSE(KeyExists(installation::kUninstallKey))
            << "D73Hid is already installed for this user";
        // No profiles yet: the installed agent's first start stores the defaults.
        settings_.clear();
        // Removes the key itself and whatever lies below it, so any profiles found later were
        // stored by the agent under test.
        ASSERT_TRUE(installation::DeleteTree(Wide(engine::kSettingsKeyPath).c_str()));
    }

    // Runs after a failed test body too, so an agent left behind by an early ASSERT is closed
    // here.
    void TearDown() override { installation::RemoveLeftovers(); }

    // The switch stands outside the quotes around the path. The exit code is returned unchecked
    // because one test expects a refusal; nullopt means that the setup did not start or did not
    // end in time.
    static std::optional<DWORD> RunSetup() {
        return installation::Run(
            Quoted(platform::win32::besideThisExecutable(L"D73Hid-setup.exe")) + L" /S",
            kSetupTimeout);
    }
    // An ASSERT in here returns only from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The same holds for Uninstall.
    static void Install() { ASSERT_EQ(RunSetup(), std::optional<DWORD>(0)); }

    // The registered quiet uninstall. The uninstaller goes on from a copy of
    // itself after its own process ends, and removes its entry last.
    void Uninstall(std::wstring_view switches) const {
        // The command comes from the registry, which also tests what the setup wrote there.
        // Switches are appended as they are and must begin with a blank, as in " /PURGE".
        const auto quiet = ReadString(installation::kUninstallKey, L"QuietUninstallString");
        ASSERT_TRUE(quiet) << "no quiet uninstall registered";
        ASSERT_EQ(installation::Run(*quiet + std::wstring(switches), kSetupTimeout),
                  std::optional<DWORD>(0));
        ASSERT_TRUE(installation::WaitUntil([] { return !KeyExists(installation::kUninstallKey); },
                                            kSetupTimeout))
            << "the uninstall did not finish";
    }

    // The agent the setup started, from the installed folder, once it has
    // stored its first-start profiles.
    Agent InstalledAgent() const {
        std::optional<Agent> agent = installation::WaitForAgent(kStartTimeout);
        // A fatal ASSERT cannot be used in a function that returns a value. The failure is
        // recorded and an empty Agent returned, which is why each caller then asserts
        // agent.process.
        if (!agent) {
            ADD_FAILURE() << "no agent window after the setup";
            return {};
        }
        EXPECT_TRUE(installation::SamePath(agent->image, folder_ + L"\\D73Hid.exe"))
            << "the agent runs from " << testing::PrintToString(agent->image);
        // The window can appear before the profiles are stored. Without this wait a test could
        // read the settings too early or uninstall in the middle of the first start.
        EXPECT_TRUE(installation::WaitUntil(
            [] { return settings_values::ReadValue(u"config").has_value(); }, kStartTimeout))
            << "the agent stored no profiles";
        return std::move(*agent);
    }

    // Constructed with the fixture, before SetUp clears the settings, and destroyed only after
    // TearDown has closed the agent that might still write to them.
    settings_values::SettingsBackup settings_;
    const std::wstring folder_ = installation::DefaultFolder();
};

TEST_F(InstallerTest, InstallsForTheUserStartsTheAgentAndUninstallKeepsTheProfiles) {
    ASSERT_NO_FATAL_FAILURE(Install());
    for (const std::wstring& name : kInstalledFiles) {
        EXPECT_TRUE(Exists(folder_ + L"\\" + name)) << testing::PrintToString(name);
    }
    // The result is an optional, so a missing value fails the comparison just as a wrong one does.
    // The quotes are part of the stored text.
    EXPECT_EQ(ReadString(installation::kRunKey, installation::kRunValue),
              Quoted(folder_ + L"\\D73Hid.exe"));
    EXPECT_EQ(ReadString(installation::kUninstallKey, L"UninstallString"),
              Quoted(folder_ + L"\\Uninstall.exe"));
    EXPECT_EQ(ReadString(installation::kUninstallKey, L"DisplayVersion"), WideVersion());
    EXPECT_EQ(ReadString(installation::kUninstallKey, L"Publisher"), L"Quorvel");
    const std::wstring menu = installation::StartMenuFolder();
    for (const wchar_t* entry : installation::kStartMenuEntries) {
#ifndef D73_INSTALLER_PACKS_D73CTL
        // The shared list of entries names the d73ctl shortcut in every build; without the packed
        // program it is not expected.
        if (std::wstring_view(entry).starts_with(L"d73ctl")) {
            continue;
        }
#endif
        EXPECT_TRUE(Exists(menu + L"\\" + entry)) << testing::PrintToString(entry);
    }
    for (const wchar_t* program : {L"D73Hid.exe", L"hidGetKey.dll", L"OSD.exe", L"QvlIcon.exe",
                                   L"D73Config.exe", L"Uninstall.exe"}) {
        const std::wstring path = folder_ + L"\\" + program;
        // The uninstaller is checked for an icon only, not for the project's version.
        if (std::wstring_view(program) != L"Uninstall.exe") {
            EXPECT_EQ(FileVersion(path), WideVersion()) << testing::PrintToString(program);
        }
        // With index -1 and no output arrays the call extracts nothing and returns the number of
        // icons in the file.
        EXPECT_GT(::ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 0u)
            << "no icon in " << testing::PrintToString(program);
    }
#ifdef D73_INSTALLER_PACKS_D73CTL
    EXPECT_EQ(FileVersion(folder_ + L"\\d73ctl.exe"), WideVersion());
#endif
    // The handle is held across the uninstall, so the exit code can still be read once the process
    // is gone.
    const Agent agent = InstalledAgent();
    ASSERT_TRUE(agent.process);
    // A snapshot for the end of the test, where the stored bytes must be the same after the agent
    // has closed and the uninstall has finished.
    const std::optional<settings_values::Bytes> profiles = settings_values::ReadValue(u"config");
    ASSERT_TRUE(profiles);
    // The first profile named from the String.xml installed beside the agent.
    ASSERT_EQ(profiles->size(), sizeof(engine::ConfigBlock));
    auto config = std::make_unique<engine::ConfigBlock>();
    // Copied into a real ConfigBlock so that its fields can be read with proper alignment. The
    // size check above keeps the copy within both buffers.
    std::memcpy(config.get(), profiles->data(), sizeof *config);
    EXPECT_EQ(engine::TextView(config->profiles[0].name).view(), u"Profile 1");
    // The agent started its tray program from the installed folder.
    EXPECT_TRUE(installation::WaitUntil(
        [] { return ::FindWindowW(nullptr, L"QuorvelTrayIcon") != nullptr; }, kStartTimeout))
        << "no tray icon after the setup";

    ASSERT_NO_FATAL_FAILURE(Uninstall(L""));
    // Closed through its window before its files went: a clean end, not a kill.
    EXPECT_EQ(installation::ExitCode(agent.process.get()), std::optional<DWORD>(0));
    EXPECT_EQ(::FindWindowW(nullptr, installation::kAgentTitle.c_str()), nullptr);
    for (const std::wstring& name : kInstalledFiles) {
        EXPECT_FALSE(Exists(folder_ + L"\\" + name)) << testing::PrintToString(name);
    }
    // The folder itself must be gone, which also shows that the uninstaller left no file in it
    // beyond those listed.
    EXPECT_FALSE(Exists(folder_));
    EXPECT_FALSE(Exists(menu));
    EXPECT_EQ(::FindWindowW(nullptr, L"QuorvelTrayIcon"), nullptr)
        << "the tray outlived the uninstall";
    EXPECT_EQ(ReadString(installation::kRunKey, installation::kRunValue), std::nullopt);
    EXPECT_EQ(settings_values::ReadValue(u"config"), profiles);
}

// Same course as the plain uninstall, but the switch must take the settings key too. Waiting for
// the stored profiles in InstalledAgent() makes sure there is something to purge.
TEST_F(InstallerTest, UninstallWithPurgeAlsoRemovesTheProfiles) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const Agent agent = InstalledAgent();
    ASSERT_TRUE(agent.process);

    ASSERT_NO_FATAL_FAILURE(Uninstall(L" /PURGE"));
    EXPECT_EQ(installation::ExitCode(agent.process.get()), std::optional<DWORD>(0));
    EXPECT_FALSE(Exists(folder_));
    EXPECT_FALSE(KeyExists(Wide(engine::kSettingsKeyPath).c_str()));
    // Nothing else was stored under the parent key: it goes too.
    EXPECT_FALSE(KeyExists(Wide(engine::kParentKeyPath).c_str()));
}

// Installs twice with no uninstall between. The handle of the first agent stays open through the
// second setup, so its exit code of 0 can show that it closed by itself.
TEST_F(InstallerTest, InstallingOverARunningAgentClosesItFirst) {
    ASSERT_NO_FATAL_FAILURE(Install());
    const Agent first = InstalledAgent();
    ASSERT_TRUE(first.process);

    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_EQ(installation::ExitCode(first.process.get()), std::optional<DWORD>(0));
    const Agent second = InstalledAgent();
    ASSERT_TRUE(second.process);
    // Windows does not reuse a process id while a handle to that process is open, and both are
    // open here, so different ids prove that a new process was started.
    EXPECT_NE(::GetProcessId(second.process.get()), ::GetProcessId(first.process.get()));

    ASSERT_NO_FATAL_FAILURE(Uninstall(L""));
    EXPECT_EQ(installation::ExitCode(second.process.get()), std::optional<DWORD>(0));
}

// An agent that does not end holds its files: the setup stops before it
// changes anything, and says so in its exit code.
TEST_F(InstallerTest, StopsWhenTheRunningAgentDoesNotClose) {
    // Destroyed at the end of the test body, before TearDown. Otherwise RemoveLeftovers would find
    // a window with the agent's title that ignores WM_CLOSE and belongs to this test process, and
    // would end that process after its wait.
    const installation::StuckAgentWindow stuck;
    ASSERT_NE(stuck.window(), nullptr);

    // Expects the code 2 itself, so a setup that hangs until the timeout, which gives nullopt,
    // fails as well. The checks below look for traces in the folder, the Run value and the
    // uninstall entry.
    EXPECT_EQ(RunSetup(), std::optional<DWORD>(2));
    EXPECT_TRUE(::IsWindow(stuck.window()));
    EXPECT_FALSE(Exists(folder_));
    EXPECT_EQ(ReadString(installation::kRunKey, installation::kRunValue), std::nullopt);
    EXPECT_FALSE(KeyExists(installation::kUninstallKey));
}

}  // namespace
