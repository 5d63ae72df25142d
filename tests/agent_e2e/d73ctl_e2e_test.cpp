// d73ctl.exe against the running agent, as a user's script runs it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "agent_e2e_fixture.h"
#include "nlohmann/json.hpp"
#include "tool_run.h"

namespace agent_e2e {
namespace {

// One run of the tool may take this long. RunTool ends a slower one by force and returns nullopt,
// so the ASSERT_TRUE on its result fails and the test does not hang.
constexpr auto kToolTimeout = 60s;

std::optional<ToolRun> D73ctl(std::wstring_view arguments) {
    return RunTool(L"d73ctl.exe", arguments, kToolTimeout);
}

// Binary mode keeps the bytes as the tool wrote them. A file that cannot be opened reads as empty
// text, on which the JSON parser throws, so a missing export still fails the test.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A round trip through a file: export the live configuration, change one key, import it, then
// press that key. Starting from an export leaves the rest of the configuration as the agent had
// it, and ordered_json keeps the members in their order.
TEST_F(AgentEndToEnd, D73ctlImportChangesAGKeysMacroWhichTheNextPressPlays) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "d73ctl_e2e.json";
    // The path is quoted because the temporary directory may have spaces in its name.
    const auto exported = D73ctl(L"export \"" + file.wstring() + L"\"");
    ASSERT_TRUE(exported) << "d73ctl.exe did not run";
    ASSERT_EQ(exported->exitCode, 0u) << exported->out;
    auto j = nlohmann::ordered_json::parse(ReadText(file));
    // Makes sure the edit goes to the expected profile. The non-const operator[] creates members
    // that are missing, so without this check an export of another shape would be extended
    // silently.
    ASSERT_EQ(j["profiles"][0]["name"], "e2e");
    // VK_F16: a key by the name a US keyboard gives it.
    j["profiles"][0]["keys"]["M1"]["G1"]["macro"] = nlohmann::ordered_json::parse(
        R"([{"key": "F16", "down": true}, {"delay_ms": 20}, {"key": "F16", "down": false}])");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << j.dump(2);

    const auto imported = D73ctl(L"import \"" + file.wstring() + L"\"");
    // Removed ahead of the assertions, so a failed import leaves no file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->exitCode, 0u) << imported->out;
    EXPECT_NE(imported->out.find("reloaded by the agent"), std::string::npos) << imported->out;
    EXPECT_NE(imported->out.find("the configuration it replaces is kept in "), std::string::npos)
        << imported->out;

    // Drops the keys captured so far, so the comparison below covers this press alone.
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(std::array{kTypedKeys[0]}, true));
}

TEST_F(AgentEndToEnd, D73ctlSelectsAModeAndWritesAProfileWithItsProgress) {
    const auto mode = D73ctl(L"mode 2");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->exitCode, 0u) << mode->out;
    // The command counts modes from 1 and the registry value from 0: "mode 2" is stored as 1 and
    // shown as M2 by status.
    EXPECT_EQ(ReadDword(u"currentmode"), 1u);

    const auto status = D73ctl(L"status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0u) << status->out;
    // One search string across four lines also pins their order and that nothing stands between
    // them. It can use plain \n because RunTool has removed each \r.
    EXPECT_NE(status->out.find("agent: running\ndevice: present\nprofile: 1 (e2e)\n"
                               "mode: M2\nrecording: no"),
              std::string::npos)
        << status->out;

    const auto json = D73ctl(L"status --json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->exitCode, 0u) << json->out;
    // The captured text includes standard error, so a stray message beside the JSON makes the
    // parser throw.
    const auto state = nlohmann::json::parse(json->out);
    EXPECT_EQ(state["device"], "present");
    EXPECT_EQ(state["profile_name"], "e2e");
    // The JSON uses the numbering of the command line, so this is 2 while the registry holds 1.
    EXPECT_EQ(state["mode"], 2);
    EXPECT_EQ(state["enabled"], true);

    const auto written = D73ctl(L"write-profile 1");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->exitCode, 0u) << written->out;
    // The percentages are padded to four characters. The leading spaces matter: a bare "0%" would
    // also be found inside " 10%" or "100%". With the \r of the redraws removed, the successive
    // states of the bar stay in the text one after another and can each be searched for.
    for (const char* seen : {"  0%", " 10%", " 50%", " 90%", "100%", "profile 1 written"}) {
        EXPECT_NE(written->out.find(seen), std::string::npos) << seen << " in " << written->out;
    }
    const auto missing = D73ctl(L"write-profile 2");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->exitCode, 2u) << "only one profile";
}

TEST_F(AgentEndToEnd, D73ctlTakesPathsAndProfileNamesInAnyLanguage) {
    // Outside every ANSI code page at once: an ANSI entry point would see '?'.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / L"d73ctl \u00dcn\u00efcode \u2713 \u65e5\u672c";
    // Gives no error when the folder is left over from an earlier run.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / L"profil \u2713.json";
    const std::wstring quoted = L"\"" + file.wstring() + L"\"";
    const auto exported = D73ctl(L"export " + quoted);
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->exitCode, 0u) << exported->out;
    auto j = nlohmann::ordered_json::parse(ReadText(file));
    // A narrow literal, so it has to be compiled as UTF-8: dump() throws on a string that is not
    // valid UTF-8.
    const std::string name = "Jeu \u2713 \u65e5\u672c";
    j["profiles"][0]["name"] = name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << j.dump(2);

    const auto imported = D73ctl(L"import " + quoted);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->exitCode, 0u) << imported->out;
    const auto status = D73ctl(L"status");
    ASSERT_TRUE(status);
    // Compares raw bytes of the redirected output, so the tool has to write the name as UTF-8
    // there, whatever the console code page is.
    EXPECT_NE(status->out.find("profile: 1 (" + name + ")"), std::string::npos) << status->out;
    const auto again = D73ctl(L"export " + quoted);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->exitCode, 0u) << again->out;
    EXPECT_EQ(nlohmann::ordered_json::parse(ReadText(file))["profiles"][0]["name"], name);
    std::filesystem::remove_all(folder);
}

TEST_F(AgentEndToEnd, D73ctlImportsAFileSavedAsUtf16) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "d73ctl_utf16.json";
    const auto exported = D73ctl(L"export \"" + file.wstring() + L"\"");
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->exitCode, 0u) << exported->out;
    auto j = nlohmann::ordered_json::parse(ReadText(file));
    j["profiles"][0]["name"] = "UTF-16 \u2713";
    // What Windows PowerShell 5.1 writes with ">": UTF-16LE after its mark.
    const std::string utf8 = j.dump(2);
    std::wstring text(utf8.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                              static_cast<int>(text.size()))));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "\xFF\xFE";
    for (const wchar_t unit : text) {
        out.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>(unit >> 8));
    }
    // This stream has a name and would stay open to the end of the test, so it is closed by hand.
    // Otherwise the tool could read a file whose last bytes are still in the buffer.
    out.close();

    const auto imported = D73ctl(L"import \"" + file.wstring() + L"\"");
    std::filesystem::remove(file);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->exitCode, 0u) << imported->out;
    const auto profiles = D73ctl(L"profiles");
    ASSERT_TRUE(profiles);
    EXPECT_NE(profiles->out.find("* 1  UTF-16 \u2713"), std::string::npos) << profiles->out;
}

// Expects the same keys as the import test, here from one command without a file: --tap has to
// give both the press and the release of F16.
TEST_F(AgentEndToEnd, D73ctlKeySetChangesAGKeyWhichTheNextPressPlays) {
    // VK_F16 by the name a US keyboard gives it.
    const auto set = D73ctl(L"key set 1 M1 G1 --tap F16");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->exitCode, 0u) << set->out;
    EXPECT_NE(set->out.find("reloaded by the agent"), std::string::npos) << set->out;

    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(eventsHandled());
    EXPECT_EQ(keysBeforeEndMark(), Typed(std::array{kTypedKeys[0]}, true));
}

TEST_F(AgentEndToEnd, D73ctlWriteProfileWithTheKeyboardUnpluggedFailsAndSendsNothing) {
    ASSERT_TRUE(command(driver_standin::ControlCommand::Unplug));
    // The unplug reaches the registry some time after the command, so the test polls for it.
    // Running the tool earlier could still find the keyboard attached.
    ASSERT_TRUE(PollUntil([] { return ReadDword(u"DevicePlug") == 0u; }, 10s));
    ASSERT_TRUE(eventsHandled());
    // Taken once the unplug has been handled, so requests that belong to the unplug are already in
    // it and are not blamed on the tool.
    const std::vector<std::string> before = transcript();

    const auto written = D73ctl(L"write-profile 1");
    ASSERT_TRUE(written);
    // A missing keyboard has an exit code of its own, apart from the 2 for a profile that does not
    // exist, so scripts can tell them apart.
    EXPECT_EQ(written->exitCode, 6u) << written->out;
    EXPECT_NE(written->out.find("the keyboard is not attached; nothing was written"),
              std::string::npos)
        << written->out;
    EXPECT_EQ(transcript(), before) << "a request reached the driver";
}

}  // namespace
}  // namespace agent_e2e
