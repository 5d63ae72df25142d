// The stand-in agent follows a program to the front: a profile linked to a
// program that the test starts becomes the current profile in the registry.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "agent_process.h"

namespace {

using namespace std::chrono_literals;
using agent_process::AgentProcess;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Quorvel\\GamingDevice\\D73";
// The size of the whole binary value: 12 bytes ahead of the profiles, then room for 100 of them,
// 12 + 100 * 1648 = 164812.
constexpr std::size_t kConfigBytes = 164812;
constexpr std::size_t kProfilesAt = 12;
constexpr std::size_t kProfileBytes = 1648;
// Byte offsets from the start of a profile, as is kLinkedAt. The profile's name stands at 0, so
// each of the first two texts has 520 bytes, or 260 characters of two bytes.
constexpr std::size_t kSlotNameAt = 520;
constexpr std::size_t kLinkedAt = 1040;

// The offset is in bytes, the text in characters: "Desk" fills 8 bytes. No terminator is written;
// the zeros that the vector starts with end the text. The caller must keep the text inside the
// buffer, as nothing here checks it.
void putText(std::vector<BYTE>& bytes, std::size_t at, std::wstring_view text) {
    std::memcpy(bytes.data() + at, text.data(), text.size() * sizeof(wchar_t));
}

// The settings key of the user, removed before and after the test.
class SettingsKey {
  public:
    // The result is ignored because a key that does not exist is just as good as one removed.
    SettingsKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
    ~SettingsKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;

    static bool set(const wchar_t* name, DWORD type, const void* data, std::size_t size) {
        // Creates the key when it is missing, so the first value set after the constructor's
        // removal brings it back.
        return ::RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, name, type, data,
                                 static_cast<DWORD>(size)) == ERROR_SUCCESS;
    }
    static std::optional<DWORD> dword(const wchar_t* name) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        // A value that is missing or of another type gives nullopt, which the polling loop takes
        // as not there yet.
        if (::RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                           &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return value;
    }
};

TEST(ForegroundSwitchProcess, ProgramInFrontSelectsItsLinkedProfile) {
    ASSERT_EQ(::FindWindowW(nullptr, agent_process::kWindowTitle.c_str()), nullptr)
        << "an agent is already running in this session";
    // Declared before the two processes and so destroyed after them: the key is removed once
    // neither is left to write to it.
    const SettingsKey key;
    // Profile 1 is linked to the probe; profile 0 is current.
    std::vector<BYTE> config(kConfigBytes);
    const std::uint32_t profileCount = 2;
    // Four bytes at offset 8, which end where the profiles begin at 12.
    std::memcpy(config.data() + 8, &profileCount, sizeof(profileCount));
    putText(config, kProfilesAt, L"Desk");
    putText(config, kProfilesAt + kSlotNameAt, L"desk");
    putText(config, kProfilesAt + kProfileBytes, L"Game");
    putText(config, kProfilesAt + kProfileBytes + kSlotNameAt, L"game");
    // The link of the second profile, at 12 + 1648 + 1040 = 2700. Its letter case differs from
    // foreground_probe.exe, so the agent has to compare names without regard to case.
    putText(config, kProfilesAt + kProfileBytes + kLinkedAt, L"Foreground_Probe.EXE");
    const DWORD zero = 0;
    // The values are written before the agent starts, so it finds them when it loads its settings.
    ASSERT_TRUE(SettingsKey::set(L"config", REG_BINARY, config.data(), config.size()));
    ASSERT_TRUE(SettingsKey::set(L"currentprofile", REG_DWORD, &zero, sizeof(zero)));
    ASSERT_TRUE(SettingsKey::set(L"currentmode", REG_DWORD, &zero, sizeof(zero)));

    std::optional<AgentProcess> agent = AgentProcess::start(L"D73HidStandIn.exe");
    ASSERT_TRUE(agent) << "cannot start D73HidStandIn.exe beside the test";
    const HWND agentWindow = agent->waitForWindow(15s);
    ASSERT_NE(agentWindow, nullptr);
    const std::optional<AgentProcess> probe = AgentProcess::start(L"foreground_probe.exe");
    ASSERT_TRUE(probe) << "cannot start foreground_probe.exe beside the test";

    // The agent looks every 2 s while the keyboard is attached.
    std::optional<DWORD> current;
    // Long enough for about ten looks of the agent, so one missed look does not fail the test.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        current = SettingsKey::dword(L"currentprofile");
        if (current == 1u) {
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    // Compared as an optional, so a failure tells a value that was never readable from one that
    // stayed 0.
    EXPECT_EQ(current, std::optional<DWORD>(1));

    // Found by its own title, since waitForWindow looks for the agent's. The probe may have ended
    // by itself, so a missing window is no failure.
    if (const HWND probeWindow = ::FindWindowW(nullptr, L"D73 Foreground Probe")) {
        ::PostMessageW(probeWindow, WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(::PostMessageW(agentWindow, WM_CLOSE, 0, 0));
    // Any exit code will do here; the test asks just that both processes end in time.
    EXPECT_TRUE(agent->waitForExit(15s));
    EXPECT_TRUE(probe->waitForExit(15s));
}

}  // namespace
