// The small edits (key set and show, link, profiles), the checks that show
// what a file would change, and the warnings for settings that can do
// nothing, on the first-start settings without an agent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl_run.h"
#include "engine/agent_state.h"
#include "engine/macro_step.h"
#include "engine/profile_loader.h"
#include "engine/text_field.h"
#include "platform/sim/sim_control.h"
#include "rich_configuration.h"

namespace {

using d73ctl_test::Ctl;
using d73ctl_test::CtlRun;
using Json = nlohmann::ordered_json;
// Key code and value of each step up to the end.
using Steps = std::vector<std::pair<std::uint8_t, std::uint16_t>>;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test starts from the same stored settings: SetUp clears the simulated platform, then lets
// LoadProfiles create what a first start creates. No agent is started, so a command run through
// Ctl can work only on the stored values.
class Edits : public testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        // The state is dropped when SetUp returns; the tests use only what LoadProfiles left in
        // the registry.
        auto state = std::make_unique<engine::AgentState>();
        engine::LoadProfiles(*state);  // the first start's settings
    }
    // remove accepts a missing file, so tests that write none need no case of their own.
    void TearDown() override { std::filesystem::remove(file_); }

    // Reads one key of profile 1 straight from the registry, so the checks don't depend on what
    // d73ctl prints. mode and key count from 0: M2 G3 is (1, 2), which is slot 1 * 6 + 2 = 8 of
    // the table.
    static engine::KeySlot StoredSlot(std::uint32_t mode, std::uint32_t key) {
        const auto bytes = settings_registry::ReadStored(u"1").data;
        engine::KeySlot slot;
        // The value is a plain run of bytes, so the slot is copied out rather than pointed into,
        // which alignment and aliasing rules would not allow.
        std::memcpy(&slot, bytes.data() + (mode * engine::kKeysPerMode + key) * sizeof slot,
                    sizeof slot);
        return slot;
    }
    // Stops at the first end step, so what lies behind it in the slot never takes part in a
    // comparison, and neither does a step's reserved byte.
    static Steps StepsOf(const engine::KeySlot& slot) {
        Steps steps;
        for (const engine::MacroStep& step : slot.macro) {
            if (step.vk == engine::kStepEnd) {
                break;
            }
            steps.emplace_back(step.vk, step.value);
        }
        return steps;
    }
    std::string WriteFile(const Json& j) {
        // The stream is a temporary: it is closed, and the text written out, before the path is
        // returned to a caller that runs a command on it.
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << j.dump(2);
        return file_.string();
    }

    // TestFile asks gtest for the running test's name, which is known here because the fixture is
    // built inside the running test.
    std::filesystem::path file_ = d73ctl_test::TestFile("d73ctl_edit_test");
};

constexpr std::uint8_t kShift = 0x10;
constexpr std::uint16_t kDown = engine::kKeyDown;
constexpr std::uint16_t kUp = engine::kKeyUp;

// The cases all edit M2 G3, one after the other with no reset between them, so each also shows
// what an edit does to the assignment before it. Their order matters: the output expected at the
// end depends on it.
TEST_F(Edits, KeySetStoresEachKindOfAssignment) {
    struct Case {
        std::vector<std::string> options;
        std::function<void(const engine::KeySlot&)> check;
    };
    const Case cases[] = {
        {{"--text", "aB!"},
         [](const engine::KeySlot& s) {
             EXPECT_EQ(s.action, engine::ActionMacro);
             // "a" needs no Shift, "B" and "!" each get a Shift pair of their own, and "!" is
             // Shift with the 1 key: 2 + 4 + 4 = 10 steps. Shift is not kept down from one
             // character to the next.
             EXPECT_EQ(StepsOf(s), (Steps{{'A', kDown},
                                          {'A', kUp},
                                          {kShift, kDown},
                                          {'B', kDown},
                                          {'B', kUp},
                                          {kShift, kUp},
                                          {kShift, kDown},
                                          {'1', kDown},
                                          {'1', kUp},
                                          {kShift, kUp}}));
         }},
        {{"--tap", "F5", "--repeat", "3"},
         [](const engine::KeySlot& s) {
             // A tap is a press and a release of the same key. --repeat alone also selects the
             // play mode that counts; no --play is given here.
             EXPECT_EQ(StepsOf(s), (Steps{{0x74, kDown}, {0x74, kUp}}));
             EXPECT_EQ(s.playMode, engine::PlayRepeatCount);
             EXPECT_EQ(s.repeatCount, 3);
         }},
        {{"--hold", "space"},
         [](const engine::KeySlot& s) {
             EXPECT_EQ(s.action, engine::ActionHoldKey);
             // Holding stores only the press; a release step here would be a mismatch.
             EXPECT_EQ(StepsOf(s), (Steps{{' ', kDown}}));
         }},
        {{"--launch", "C:\\Spiele\\Über ✓.exe"},
         [](const engine::KeySlot& s) {
             EXPECT_EQ(s.action, engine::ActionLaunch);
             EXPECT_EQ(engine::TextView(s.programPath).view(), u"C:\\Spiele\\Über ✓.exe");
             // The case before left a Space press on this key, so an empty macro shows that the
             // launch assignment replaced it.
             EXPECT_TRUE(StepsOf(s).empty());
         }},
        {{"--tap", "A", "--play", "toggle", "--record-delay", "none", "--post-delay", "0"},
         [](const engine::KeySlot& s) {
             EXPECT_EQ(s.playMode, engine::PlayToggle);
             EXPECT_EQ(s.delayMode, engine::DelayNone);
             EXPECT_EQ(s.postDelay, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> args{"key", "set", "1", "M2", "G3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CtlRun run = Ctl(args);
        ASSERT_EQ(run.code, 0) << run;
        EXPECT_TRUE(Contains(run.out, "profile 1 M2 G3 stored; no agent is running")) << run;
        // The command line counts modes and keys from 1, StoredSlot from 0.
        c.check(StoredSlot(1, 2));
        EXPECT_EQ(StoredSlot(1, 1).action, engine::ActionNone) << "only the one key changes";
    }
    // Plain numbers name the same key as M2 G3 did above.
    const CtlRun shown = Ctl({"key", "show", "1", "2", "3"});
    EXPECT_EQ(shown.code, 0) << shown;
    // The last case set toggle, no recorded delay and a zero post delay. The repeat count of 3
    // comes from the second case: an option that is not given keeps its stored value. The program
    // of the fourth case is no longer listed.
    EXPECT_EQ(shown.out,
              "profile 1 M2 G3:\n{\n  \"action\": \"macro\",\n  \"play\": \"toggle\",\n"
              "  \"repeat_count\": 3,\n  \"post_delay_ms\": 0,\n  \"record_delay\": \"none\",\n"
              "  \"macro\": [\n"
              "    {\"key\": \"A\", \"down\": true},\n"
              "    {\"key\": \"A\", \"down\": false}\n  ]\n}\n");
}

// Each refusal must end with exit code 2, name the offending argument on the error stream and
// leave the slots of profile 1 as they were. The comparison is made after every case, so the trace
// names the one that wrote.
TEST_F(Edits, KeySetRefusesWhatItCannotStoreAndWritesNothing) {
    const auto before = settings_registry::ReadStored(u"1");
    // For the long text, each capital A takes four events (Shift down, A down, A up, Shift up), so
    // 700 of them make 2800, more than the 1360 a macro holds. Mode 4, key G7 and profile 2 each
    // lie just past the last valid number.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"key", "set", "1", "1", "1", "--tap", "Hyper"}, "--tap: unknown key name \"Hyper\""},
        {{"key", "set", "1", "1", "1", "--text", "café"},
         "--text: only the characters of a US keyboard can be typed"},
        {{"key", "set", "1", "1", "1", "--text", std::string(700, 'A')},
         "--text: too long: 2800 key events, a macro holds 1360"},
        {{"key", "set", "1", "1", "1", "--tap", "A", "--hold", "B"}, "excludes"},
        {{"key", "set", "1", "1", "1", "--play", "once"}, "one of --text, --tap, --hold, --launch"},
        {{"key", "set", "1", "1", "1", "--tap", "A", "--play", "loop"},
         "--play: unknown name \"loop\""},
        {{"key", "set", "1", "4", "1", "--tap", "A"}, "MODE"},
        {{"key", "set", "1", "M1", "G7", "--tap", "A"}, "GKEY"},
        {{"key", "set", "2", "1", "1", "--tap", "A"}, "there is no profile 2 (profiles 1 to 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CtlRun run = Ctl(c.args);
        EXPECT_EQ(run.code, 2) << run;
        EXPECT_TRUE(Contains(run.err, c.says)) << run;
        EXPECT_TRUE(settings_registry::ReadStored(u"1") == before);
    }
}

// A link that can match no program is still stored and the command succeeds; only a warning tells
// of it. The cases build on each other: unlink removes the link that the third case made.
TEST_F(Edits, LinkWarnsOfNamesThatNoProgramMatchesAndProfilesListsTheLink) {
    const struct {
        std::vector<std::string> args;
        const char* warning;  // nullptr: none
        const char* listed;
    } cases[] = {
        {{"link", "1", "C:\\Games\\game.exe"}, "not a path", "(with C:\\Games\\game.exe)"},
        {{"link", "1", "game"}, "does not end in .exe", "(with game)"},
        {{"link", "1", "Spiel ✓.EXE"}, nullptr, "* 1   1  (with Spiel ✓.EXE)\n"},
        {{"unlink", "1"}, nullptr, "* 1   1\n"},
    };
    for (const auto& c : cases) {
        // A link command has three arguments, so this picks the program; unlink has two, and 2 % 2
        // = 0 picks the word "unlink" instead of reading past the end.
        SCOPED_TRACE(c.args[2 % c.args.size()]);
        const CtlRun run = Ctl(c.args);
        EXPECT_EQ(run.code, 0) << run;
        if (c.warning != nullptr) {
            EXPECT_TRUE(Contains(run.err, "warning: profiles[0].linked_program: ")) << run;
            EXPECT_TRUE(Contains(run.err, c.warning)) << run;
        } else {
            // Nothing at all may be printed here. The .EXE case thus shows that the check of the
            // ending ignores case.
            EXPECT_EQ(run.err, "");
        }
        const CtlRun listed = Ctl({"profiles"});
        EXPECT_TRUE(Contains(listed.out, c.listed)) << listed;
    }
}

TEST_F(Edits, ValidateAndDryRunTellWhatWouldChangeAndWriteNothing) {
    // The edits start from a real export, and the ordered JSON type keeps its members in the order
    // they were exported.
    Json j = Json::parse(Ctl({"export"}).out);
    j["profiles"][0]["name"] = "Spiel";
    j["profiles"][0]["keys"]["M1"]["G1"] = Json::parse(R"({"action": "launch",
        "program": "C:\\tools\\run.exe"})");
    // This key and the next two are valid to import but can do nothing: a macro played zero times,
    // a held key whose first step is a delay, and a launch without a program.
    j["profiles"][0]["keys"]["M1"]["G2"] = Json::parse(R"({"action": "macro",
        "play": "repeat_count", "repeat_count": 0, "macro": [{"delay_ms": 5}]})");
    j["profiles"][0]["keys"]["M1"]["G3"] =
        Json::parse(R"({"action": "hold_key", "macro": [{"delay_ms": 5}]})");
    j["profiles"][0]["keys"]["M1"]["G4"] = Json::parse(R"({"action": "launch"})");
    j["profiles"].push_back(Json::parse(R"({"name": "Zwei", "slot_value": "2", "keys": {}})"));
    const std::string file = WriteFile(j);
    // Taken after all preparation, so any later difference comes from the two commands.
    const auto before = d73ctl_test::Snapshot();

    // Both commands must report the same. The first list spells out its type because the loop
    // deduces the element type from it; the second, in bare braces, could not supply one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"validate", file}, {"import", "--dry-run", file}}) {
        SCOPED_TRACE(args.front());
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.code, 0) << run;
        // Changes go to the output, under the new name and with profiles counted from 1. A launch
        // gets a second line with the program it will start.
        for (const char* change : {"profile 1 \"Spiel\": renamed from \" 1\"\n",
                                   "profile 1 \"Spiel\" M1 G1: assignment added\n",
                                   "profile 1 \"Spiel\" M1 G1: will launch C:\\tools\\run.exe\n",
                                   "profile 2 \"Zwei\": added\n"}) {
            EXPECT_TRUE(Contains(run.out, change)) << change << "\n" << run;
        }
        // Warnings go to the error stream and give the place in the file, where profiles count
        // from 0. They don't change the exit code.
        for (const char* warning :
             {"profiles[0].keys.M1.G2.repeat_count: 0 plays the macro no times",
              "profiles[0].keys.M1.G3.macro: hold_key holds the first step's key, and the first "
              "step is no key",
              "profiles[0].keys.M1.G4.program: a launch with no program does nothing"}) {
            EXPECT_TRUE(Contains(run.err, warning)) << warning << "\n" << run;
        }
        EXPECT_TRUE(d73ctl_test::Snapshot() == before) << "nothing is written";
    }
}

TEST_F(Edits, AStoredCurrentProfileBeyondTheProfilesIsExportedClampedAndNotWrittenBack) {
    // Only profile 1 exists, so 7 points beyond the list.
    settings_registry::Store(u"currentprofile", settings_registry::Dword(7),
                             platform::RegType::Dword);
    ASSERT_EQ(Ctl({"key", "set", "1", "1", "1", "--tap", "A"}).code, 0);
    EXPECT_EQ(settings_registry::ReadStored(u"currentprofile").data, settings_registry::Dword(7))
        << "an edit leaves the agent's own values alone";
    const CtlRun exported = Ctl({"export", file_.string()});
    ASSERT_EQ(exported.code, 0) << exported;
    std::ifstream in(file_);
    // The export writes the nearest profile there is, 1, in place of the stored 7, so that the
    // file can be imported again below.
    EXPECT_EQ(Json::parse(in)["current_profile"], 1);
    const CtlRun imported = Ctl({"import", file_.string()});
    EXPECT_EQ(imported.code, 0) << imported << "every export imports again";
}

}  // namespace
