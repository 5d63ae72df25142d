// Export of the first-start defaults and of a configuration using every
// kind of field, and the round trip export, import, export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl_run.h"
#include "engine/agent_state.h"
#include "engine/profile_loader.h"
#include "engine/text_field.h"
#include "platform/sim/sim_control.h"
#include "platform/text_encoding.h"
#include "rich_configuration.h"

namespace {

using d73ctl_test::Ctl;
using d73ctl_test::CtlRun;
using Json = nlohmann::json;

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that can't be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Unlike a first start, SetUp leaves nothing stored: each test puts in the settings it needs, by
// LoadProfiles or StoreRichConfiguration, or tests their absence.
class Export : public testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
    void TearDown() override { std::filesystem::remove(file_); }

    std::string File() const { return file_.string(); }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. If the export
    // fails and prints nothing, the parse throws and the test fails there.
    Json ExportNow() {
        const CtlRun run = Ctl({"export"});
        EXPECT_EQ(run.code, 0) << run;
        return Json::parse(run.out);
    }

    std::filesystem::path file_ = d73ctl_test::TestFile("d73ctl_test");
};

TEST_F(Export, OfTheFirstStartDefaultsLeavesOutWhatANewSlotHas) {
    // The agent's first start for this user creates them.
    auto state = std::make_unique<engine::AgentState>();
    // Called for what it stores; the state itself is not looked at.
    engine::LoadProfiles(*state);
    const Json expected = Json::parse(R"({
        "format": 2, "agent_disabled": false, "osd_enabled": false,
        "current_profile": 1, "current_mode": 1,
        "profiles": [{"name": " 1", "slot_value": "1", "keys": {}}]})");
    // The keys object is empty because every slot equals a new one, and the link, lock and
    // lighting are left out likewise. Json objects compare by content, so the order of members
    // plays no part.
    EXPECT_EQ(ExportNow(), expected);
}

// Compares two ways to the same settings: what a first start stores, and what importing a format 1
// file of those defaults stores into an empty registry.
TEST_F(Export, FilesOfThePreviousFormatImportAsTheyWereWritten) {
    auto state = std::make_unique<engine::AgentState>();
    engine::LoadProfiles(*state);
    const std::vector<std::u16string> values{u"config", u"currentprofile", u"currentmode", u"1"};
    // Copies taken before the reset below, which clears the registry they come from.
    std::vector<settings_registry::Stored> stored;
    for (const auto& name : values) {
        stored.push_back(settings_registry::ReadStored(name));
    }
    // The first-start defaults as format 1 wrote them: every field, and no
    // "reserved_word" where it was 0.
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
    // G6 is the one key written without the word, to show that in format 1 a missing word means 0
    // and not the default 0x0032 of a new slot.
    Json zeroWord = slot;
    zeroWord.erase("reserved_word");
    mode["G6"] = zeroWord;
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
    const Json previous = {{"format", 1},          {"agent_disabled", false},
                           {"osd_enabled", false}, {"current_profile", 1},
                           {"current_mode", 1},    {"profiles", Json::array({profile})}};
    std::ofstream(file_, std::ios::binary) << previous.dump(2);

    // Without this the first start's values would still be there, and the comparison would pass
    // even if the import stored nothing.
    platform::sim::reset();
    const CtlRun run = Ctl({"import", File()});
    ASSERT_EQ(run.code, 0) << run;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto now = settings_registry::ReadStored(values[i]);
        // The value "1" holds the key slots of the one profile and is the only one expected to
        // differ.
        if (values[i] != u"1") {
            EXPECT_TRUE(now == stored[i]) << i;
            continue;
        }
        // Only the reserved word of each G6 differs: format 1 meant 0.
        auto expected = stored[i].data;
        // G6 is index 5 of its mode, so the slots touched are 5, 11 and 17. Clearing one byte is
        // enough: 0x0032 is stored low byte first as 32 00, and its high byte is 0 already.
        for (std::size_t m = 0; m < engine::kModes; ++m) {
            const std::size_t word = (m * engine::kKeysPerMode + 5) * sizeof(engine::KeySlot) +
                                     offsetof(engine::KeySlot, reserved);
            expected[word] = std::byte{0};
        }
        EXPECT_EQ(now.data, expected);
    }
}

// SetUp has cleared the registry and no first start follows, so there is nothing to export. This
// gives exit code 1 and a message.
TEST_F(Export, WithoutStoredSettingsFails) {
    const CtlRun run = Ctl({"export"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("no settings stored"), std::string::npos) << run;
}

// Follows one configuration through the export field by field: names where a value has one,
// numbers where it has none, and raw bytes for whatever the readable fields could not rebuild.
TEST_F(Export, OfARichConfigurationInReadableTerms) {
    d73ctl_test::StoreRichConfiguration();
    const Json j = ExportNow();
    EXPECT_EQ(j["osd_enabled"], true);
    // Profiles and modes count from 1 in the file: of two profiles, this is the last.
    EXPECT_EQ(j["current_profile"], 2);
    EXPECT_EQ(j["current_mode"], 3);
    ASSERT_EQ(j["profiles"].size(), 2u);

    const Json& game = j["profiles"][0];
    EXPECT_EQ(game["name"], "Jeu ✓");
    EXPECT_EQ(game["slot_value"], "slots-game");
    EXPECT_EQ(game["linked_program"], "game.exe");
    EXPECT_EQ(game["switch_lock"], true);
    // The whole entry is compared, so a member that the export should leave out, such as
    // screen_saver_only here, would fail the test.
    EXPECT_EQ(game["lighting"][1], (Json{{"colour", "#0080FF"},
                                         {"effect", true},
                                         {"effect_kind", "colour_cycle"},
                                         {"speed_index", 3}}));
    EXPECT_EQ(game["lighting"][2]["reserved1"], "0xDEADBEEF");

    const Json& g1 = game["keys"]["M1"]["G1"];
    EXPECT_EQ(g1["action"], "macro");
    EXPECT_EQ(g1["play"], "repeat_count");
    EXPECT_EQ(g1["repeat_count"], 3);
    EXPECT_EQ(g1["post_delay_ms"], 20);
    // The key with code 233 has no name and stays a number.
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
    // The readable fields alone rebuild this slot, so no raw bytes are listed.
    EXPECT_FALSE(g3.contains("raw"));

    // Values without names stay numbers; reserved bytes are kept.
    const Json& g6 = game["keys"]["M3"]["G6"];
    EXPECT_EQ(g6["action"], 0x39);
    EXPECT_EQ(g6["play"], 7);
    EXPECT_EQ(g6["reserved_text_hex"], "6b006500700074");
    // The readable macro stops at the end step; the step stored behind it appears only in the raw
    // runs below.
    EXPECT_EQ(g6["macro"], Json::parse(R"([{"key": "Z", "down": true}])"));
    // Byte 3 is the reserved byte of step 0, which starts at 2. Byte 22 is 2 + 5 * 4, the start of
    // step 5, where 51 is the code of Q. Step 1 already ends the macro, so neither can be told by
    // the macro list.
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
    // Read into memory now, because the second export writes over the same file.
    const std::string first = ReadFile(file_);

    platform::sim::reset();  // an empty registry, as on another machine
    const CtlRun imported = Ctl({"import", File()});
    EXPECT_EQ(imported.code, 0) << imported;
    EXPECT_NE(imported.out.find("no agent is running"), std::string::npos) << imported;
    // Compares the stored bytes themselves; comparing only the two files would miss anything the
    // export leaves out.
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
    // Stored after the export, so the file knows nothing of this copy: the import has to find it
    // in the registry by the profile's name and bring it up to date.
    settings_registry::Store(u"Office", settings_registry::Bytes(settings_registry::kConfigBytes));
    ASSERT_EQ(Ctl({"import", File()}).code, 0);
    EXPECT_EQ(settings_registry::ReadStored(u"Office").data,
              settings_registry::ReadStored(u"config").data);
    // The other profile had no such value before the import and must not gain one.
    EXPECT_FALSE(settings_registry::ReadStored(u"Jeu ✓").present)
        << "no copy is made where there was none";
}

TEST_F(Export, EditsOfTextsAndMacrosWithBytesAfterTheirEndAreStored) {
    // Bytes after a text's or a macro's end are kept where the field is
    // unchanged and dropped where it was edited.
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a renamed profile", [](Json& j) { j["profiles"][1]["name"] = "Office 2024"; },
         [] {
             const auto config = settings_registry::ReadStored(u"config").data;
             engine::ConfigBlock block;
             // The bytes are copied into a block of the real type so that the records can be
             // compared by their fields and as a whole.
             std::memcpy(&block, config.data(), sizeof block);
             auto expected =
                 std::make_unique<engine::ProfileRecord>(d73ctl_test::RichConfig()->profiles[1]);
             // The whole name field is cleared before the new name is set, so the expected record
             // holds no byte of the old name behind the new one. Since the entire record is
             // compared, the test also fails if any other field changed.
             std::memset(&expected->name, 0, sizeof expected->name);
             engine::SetText(expected->name, u"Office 2024");
             EXPECT_EQ(std::memcmp(&block.profiles[1], expected.get(), sizeof *expected), 0);
             // Record 57 lies far beyond the two profiles, so it can come back only from the
             // file's raw runs.
             EXPECT_EQ(engine::TextView(block.profiles[57].name).view(), u"left over")
                 << "the rest of the raw runs is still applied";
         }},
        {"steps added to a macro",
         [](Json& j) {
             // Up to the step that lay after the old end.
             auto& macro = j["profiles"][0]["keys"]["M3"]["G6"]["macro"];
             // Z was the only step. With the Q release and four delays the macro fills steps 0 to
             // 5, so the last delay lands where the old Q lay, and the end moves to step 6.
             macro.push_back(Json{{"key", "Q"}, {"down", false}});
             for (int i = 0; i < 4; ++i) {
                 macro.push_back(Json{{"delay_ms", 5}});
             }
         },
         [] {
             const auto bytes = settings_registry::ReadStored(d73ctl_test::kGameSlots).data;
             engine::KeySlotTable table;
             std::memcpy(&table, bytes.data(), sizeof table);
             // Indices count from 0: this is M3 G6.
             const engine::KeySlot& g6 = table.slots[2][5];
             EXPECT_EQ(g6.macro[0].vk, 'Z');
             // The raw runs of the file still carry 5a for this byte, but they no longer apply to
             // a macro that was edited.
             EXPECT_EQ(g6.macro[0].reserved, 0) << "the edited macro is stored as the file says";
             EXPECT_EQ(g6.macro[1].vk, 'Q');
             EXPECT_EQ(g6.macro[1].value, engine::kKeyUp);
             EXPECT_EQ(g6.macro[5].vk, engine::kStepDelay)
                 << "the old step after the end is dropped";
             EXPECT_EQ(g6.macro[6].vk, engine::kStepEnd);
             EXPECT_EQ(g6.padding1, 0xAB) << "bytes outside the edited field stay";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the untouched configuration, since the import of the case before has
        // changed it.
        platform::sim::reset();
        d73ctl_test::StoreRichConfiguration();
        Json j = ExportNow();
        c.edit(j);
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << j.dump(2);
        const CtlRun run = Ctl({"import", File()});
        ASSERT_EQ(run.code, 0) << run;
        c.check();
    }
}

// The same export is fed back in four encodings, and each must store the same bytes as the
// original configuration.
TEST_F(Export, ImportReadsUtf16FilesMarkedUtf8AndStandardInput) {
    d73ctl_test::StoreRichConfiguration();
    const auto stored = d73ctl_test::Snapshot();
    const CtlRun exported = Ctl({"export"});
    ASSERT_EQ(exported.code, 0) << exported;
    const std::u16string utf16 = *platform::fromUtf8(exported.out);
    // Each text starts with its byte-order mark, by which the byte order can be told.
    std::string littleEndian = "\xFF\xFE";
    std::string bigEndian = "\xFE\xFF";
    // Splits each unit into its two bytes: the check mark U+2713 becomes 13 27 in little-endian
    // order and 27 13 in big-endian.
    for (const char16_t unit : utf16) {
        littleEndian += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        bigEndian += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool viaStandardInput;
    };
    const Case cases[] = {
        {"UTF-16 as PowerShell 5.1 writes it", littleEndian, false},
        {"UTF-16 big-endian", bigEndian, false},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + exported.out, false},
        {"standard input", exported.out, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from nothing each time, a case can't pass on what the one before it stored.
        platform::sim::reset();
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << c.bytes;
        const CtlRun run =
            c.viaStandardInput ? Ctl({"import", "-"}, c.bytes) : Ctl({"import", File()});
        EXPECT_EQ(run.code, 0) << run;
        EXPECT_TRUE(d73ctl_test::Snapshot() == stored);
    }
}

TEST_F(Export, ForAProgramThatMayDecodeItsOwnWayTheTextIsAsciiAndImportsTheSame) {
    d73ctl_test::StoreRichConfiguration();
    const auto stored = d73ctl_test::Snapshot();
    std::ostringstream out;
    std::ostringstream err;
    const char* argv[] = {"d73ctl", "export"};
    std::istringstream in;
    // Called directly because Ctl does not pass the last argument, which here asks for output in
    // ASCII only.
    ASSERT_EQ(d73ctl::RunCli(2, argv, in, out, err, true), 0) << err.str();
    const std::string text = out.str();
    // The cast matters where char is signed: the bytes of a UTF-8 character would be negative
    // there and would pass as less than 0x80.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // In the raw string the backslash is literal, so this looks for the written escape, not for
    // the check mark itself.
    EXPECT_NE(text.find(R"("Jeu \u2713")"), std::string::npos);
    platform::sim::reset();
    EXPECT_EQ(Ctl({"import", "-"}, text).code, 0);
    EXPECT_TRUE(d73ctl_test::Snapshot() == stored);
}

TEST_F(Export, ImportKeepsABackupOfWhatItReplaces) {
    d73ctl_test::StoreRichConfiguration();
    // The text of the export before the import, which the backup must match byte for byte.
    const CtlRun before = Ctl({"export"});
    std::ofstream(file_, std::ios::binary) << Ctl({"export"}).out;
    const CtlRun run = Ctl({"import", File()});
    ASSERT_EQ(run.code, 0) << run;
    const std::string says = "the configuration it replaces is kept in ";
    const auto at = run.out.find(says);
    ASSERT_NE(at, std::string::npos) << run;
    // Cuts the path out of the message: it begins after the 41 characters of says and runs to the
    // end of that line. With the phrase at 10 and the line break at 80, that is 80 - 10 - 41 = 29
    // characters from position 51.
    const std::string backup =
        run.out.substr(at + says.size(), run.out.find('\n', at) - at - says.size());
    EXPECT_EQ(ReadFile(backup), before.out);
    // TearDown removes only file_, so the backup has to be deleted here.
    std::filesystem::remove(backup);

    // With --no-backup the import still succeeds, and the line naming a backup must be absent.
    const CtlRun without = Ctl({"import", "--no-backup", File()});
    EXPECT_EQ(without.code, 0) << without;
    EXPECT_EQ(without.out.find(says), std::string::npos) << without;
}

}  // namespace
