// Export of the first-start defaults and of a configuration using every
// kind of field, and the round trip export, import, export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl_run.h"
#include "engine/agent_state.h"
#include "engine/profile_loader.h"
#include "platform/sim/sim_control.h"
#include "rich_configuration.h"

namespace {

using d73ctl_test::Ctl;
using d73ctl_test::CtlRun;
using Json = nlohmann::json;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Export : public testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
    void TearDown() override { std::filesystem::remove(file_); }

    std::string File() const { return file_.string(); }

    Json ExportNow() {
        const CtlRun run = Ctl({"export"});
        EXPECT_EQ(run.code, 0) << run;
        return Json::parse(run.out);
    }

    std::filesystem::path file_ =
        std::filesystem::temp_directory_path() /
        ("d73ctl_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".json");
};

TEST_F(Export, OfTheFirstStartDefaults) {
    // The agent's first start for this user creates them.
    auto state = std::make_unique<engine::AgentState>();
    engine::LoadProfiles(*state);

    const Json slot = {{"action", "none"},
                       {"play", "once"},
                       {"repeat_count", 1},
                       {"post_delay_ms", 50},
                       {"record_delay", "fixed"},
                       {"fixed_delay_ms", 50},
                       {"random_delay_max_ms", 1000},
                       {"program", ""},
                       {"macro", Json::array()},
                       {"reserved_word", "0x0032"}};
    Json mode;
    for (const char* key : {"G1", "G2", "G3", "G4", "G5", "G6"}) {
        mode[key] = slot;
    }
    const Json light = {{"colour", "#FF0000"},
                        {"effect", false},
                        {"effect_kind", 0},
                        {"speed_index", 6},
                        {"screen_saver_only", false}};
    const Json profile = {{"name", " 1"},
                          {"slot_value", "1"},
                          {"linked_program", ""},
                          {"switch_lock", false},
                          {"lighting", {light, light, light}},
                          {"keys", {{"M1", mode}, {"M2", mode}, {"M3", mode}}}};
    const Json expected = {{"format", 1},          {"agent_disabled", false},
                           {"osd_enabled", false}, {"current_profile", 1},
                           {"current_mode", 1},    {"profiles", Json::array({profile})}};
    EXPECT_EQ(ExportNow(), expected);
}

TEST_F(Export, WithoutStoredSettingsFails) {
    const CtlRun run = Ctl({"export"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no settings stored"), std::string::npos) << run;
}

TEST_F(Export, OfARichConfigurationInReadableTerms) {
    d73ctl_test::StoreRichConfiguration();
    const Json j = ExportNow();
    EXPECT_EQ(j["osd_enabled"], true);
    EXPECT_EQ(j["current_profile"], 2);
    EXPECT_EQ(j["current_mode"], 3);
    ASSERT_EQ(j["profiles"].size(), 2u);

    const Json& game = j["profiles"][0];
    EXPECT_EQ(game["name"], "Jeu ✓");
    EXPECT_EQ(game["slot_value"], "slots-game");
    EXPECT_EQ(game["linked_program"], "game.exe");
    EXPECT_EQ(game["switch_lock"], true);
    EXPECT_EQ(game["lighting"][1], (Json{{"colour", "#0080FF"},
                                         {"effect", true},
                                         {"effect_kind", 2},
                                         {"speed_index", 3},
                                         {"screen_saver_only", false}}));
    EXPECT_EQ(game["lighting"][2]["reserved1"], "0xDEADBEEF");

    const Json& g1 = game["keys"]["M1"]["G1"];
    EXPECT_EQ(g1["action"], "macro");
    EXPECT_EQ(g1["play"], "repeat_count");
    EXPECT_EQ(g1["repeat_count"], 3);
    EXPECT_EQ(g1["post_delay_ms"], 20);
    EXPECT_EQ(g1["macro"], Json::parse(R"([
        {"key": "LCtrl", "down": true}, {"key": "C", "down": true}, {"delay_ms": 20},
        {"key": "C", "down": false}, {"key": "LCtrl", "down": false}, {"shortcut": "copy"},
        {"key": 233, "down": true}, {"key": "F1", "down": false}])"));
    // F1's release carries 5, which "down": false alone would store as 0.
    EXPECT_EQ(g1["raw"], Json::parse(R"([{"offset": 32, "hex": "05"}])"));

    const Json& g2 = game["keys"]["M2"]["G2"];
    EXPECT_EQ(g2["action"], "launch");
    EXPECT_EQ(g2["program"], "C:\\Games\\Ünïcode ✓\\run.exe");
    const Json& g3 = game["keys"]["M3"]["G3"];
    EXPECT_EQ(g3["action"], "hold_key");
    EXPECT_EQ(g3["macro"], Json::parse(R"([{"key": "Space", "down": true}])"));
    EXPECT_EQ(g3["record_delay"], "random");
    EXPECT_EQ(g3["random_delay_max_ms"], 300);
    EXPECT_FALSE(g3.contains("raw"));

    // Values without names stay numbers; reserved bytes are kept.
    const Json& g6 = game["keys"]["M3"]["G6"];
    EXPECT_EQ(g6["action"], 0x39);
    EXPECT_EQ(g6["play"], 7);
    EXPECT_EQ(g6["reserved_text_hex"], "6b006500700074");
    EXPECT_EQ(g6["macro"], Json::parse(R"([{"key": "Z", "down": true}])"));
    EXPECT_EQ(g6["raw"],
              Json::parse(R"([{"offset": 3, "hex": "5a"}, {"offset": 22, "hex": "510001"},
                                         {"offset": 6483, "hex": "ab"}])"))
        << "the step's reserved byte, the step after the end and the padding";

    const Json& office = j["profiles"][1];
    EXPECT_EQ(office["keys"]["M1"]["G4"]["play"], "toggle");
    EXPECT_EQ(office["keys"]["M1"]["G4"]["macro"],
              Json::parse(R"([{"shortcut": "lock_workstation"}])"));
    // The old name's tail and the record beyond the profile count.
    EXPECT_EQ(j["raw"].size(), 2u) << j["raw"];
}

TEST_F(Export, ThenImportThenExportIsByteIdenticalInTheRegistry) {
    d73ctl_test::StoreRichConfiguration();
    const auto stored = d73ctl_test::Snapshot();
    const CtlRun exported = Ctl({"export", File()});
    ASSERT_EQ(exported.code, 0) << exported;
    const std::string first = ReadFile(file_);

    platform::sim::reset();  // an empty registry, as on another machine
    const CtlRun imported = Ctl({"import", File()});
    EXPECT_EQ(imported.code, 0) << imported;
    EXPECT_NE(imported.out.find("no agent is running"), std::string::npos) << imported;
    EXPECT_TRUE(d73ctl_test::Snapshot() == stored) << "the registry differs after the import";

    ASSERT_EQ(Ctl({"export", File()}).code, 0);
    EXPECT_EQ(ReadFile(file_), first);
}

TEST_F(Export, ImportKeepsAWholeConfigCopyUnderTheProfilesNameInStep) {
    // The agent loads such a copy in place of "config": a stale one would
    // undo the import.
    d73ctl_test::StoreRichConfiguration();
    const CtlRun exported = Ctl({"export", File()});
    ASSERT_EQ(exported.code, 0) << exported;
    settings_registry::Store(u"Office", settings_registry::Bytes(settings_registry::kConfigBytes));
    ASSERT_EQ(Ctl({"import", File()}).code, 0);
    EXPECT_EQ(settings_registry::ReadStored(u"Office").data,
              settings_registry::ReadStored(u"config").data);
    EXPECT_FALSE(settings_registry::ReadStored(u"Jeu ✓").present)
        << "no copy is made where there was none";
}

}  // namespace
