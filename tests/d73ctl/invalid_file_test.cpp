// Files that import refuses: each names the JSON path of what is wrong, and
// nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "ctl_run.h"
#include "platform/sim/sim_control.h"
#include "rich_configuration.h"

namespace {

using d73ctl_test::Ctl;
using d73ctl_test::CtlRun;
using Json = nlohmann::ordered_json;

// Exports one valid configuration, then imports damaged copies of it and checks that each is
// refused and leaves the stored values as they were. Each case edits a fresh copy of the parsed
// export, which is written to a file and given to the import command. A second table holds raw
// texts for errors that cannot be built by editing a JSON object. The cases share one simulated
// registry, one snapshot and one file, so the reset, the store, the export and the snapshot have
// to come before the first import.
struct Case {
    const char* name;
    // Edits the copy in place. A std::function lets lambdas that capture the long string stand in
    // one table with those that capture nothing.
    std::function<void(Json&)> spoil;
    // Looked up as a substring of the error output, so it may stop early, as "a step needs" does.
    const char* message;  // what the error must say, path first
};

TEST(ImportRefuses, EachInvalidFileWithItsPathAndWritesNothing) {
    platform::sim::reset();
    d73ctl_test::StoreRichConfiguration();
    const CtlRun exported = Ctl({"export"});
    // Stops the test on failure, because each case in the first table is built from this output.
    ASSERT_EQ(exported.code, 0) << exported;
    const Json valid = Json::parse(exported.out);
    const auto stored = d73ctl_test::Snapshot();

    // One character over the limit of 259. An ASCII letter is one UTF-16 unit, so the length
    // counts the same in both encodings. Two cases capture the string by reference, so it must
    // outlive the table.
    const std::string tooLong(260, 'x');
    const Case cases[] = {
        {"unknown action", [](Json& j) { j["profiles"][0]["keys"]["M1"]["G1"]["action"] = "fire"; },
         "profiles[0].keys.M1.G1.action: unknown name \"fire\""},
        {"unknown key name",
         [](Json& j) { j["profiles"][0]["keys"]["M1"]["G1"]["macro"][1]["key"] = "Hyper"; },
         "profiles[0].keys.M1.G1.macro[1].key: unknown key name \"Hyper\""},
        {"unknown shortcut",
         [](Json& j) { j["profiles"][0]["keys"]["M1"]["G1"]["macro"][5]["shortcut"] = "undo"; },
         "profiles[0].keys.M1.G1.macro[5].shortcut: unknown shortcut \"undo\""},
        {"key code that is a shortcut",
         [](Json& j) { j["profiles"][0]["keys"]["M1"]["G1"]["macro"][6]["key"] = 194; },
         "profiles[0].keys.M1.G1.macro[6].key: not a key code"},
        {"step of no kind",
         [](Json& j) {
             // Replaces the whole step, so no field that would give it a kind is left and the
             // error path ends at the step itself.
             j["profiles"][0]["keys"]["M1"]["G1"]["macro"][0] = Json{{"wait", 5}};
         },
         "profiles[0].keys.M1.G1.macro[0]: a step needs"},
        {"unknown play mode",
         [](Json& j) { j["profiles"][1]["keys"]["M1"]["G4"]["play"] = "loop"; },
         "profiles[1].keys.M1.G4.play: unknown name \"loop\""},
        {"repeat count too large",
         [](Json& j) { j["profiles"][0]["keys"]["M1"]["G1"]["repeat_count"] = 65536; },
         "profiles[0].keys.M1.G1.repeat_count: out of range (0 to 65535)"},
        {"negative delay",
         [](Json& j) { j["profiles"][0]["keys"]["M1"]["G1"]["macro"][2]["delay_ms"] = -1; },
         "profiles[0].keys.M1.G1.macro[2].delay_ms: out of range"},
        {"speed index", [](Json& j) { j["profiles"][0]["lighting"][1]["speed_index"] = 11; },
         "profiles[0].lighting[1].speed_index: out of range (0 to 10)"},
        {"colour", [](Json& j) { j["profiles"][0]["lighting"][0]["colour"] = "#GG0000"; },
         "profiles[0].lighting[0].colour: a colour such as"},
        {"mode out of range", [](Json& j) { j["current_mode"] = 4; },
         "current_mode: out of range (1 to 3)"},
        {"profile beyond the list", [](Json& j) { j["current_profile"] = 3; },
         "current_profile: out of range (1 to 2)"},
        {"too many steps",
         [](Json& j) {
             // The parentheses matter: they make 1361 copies of one step, one more than allowed,
             // while braces would make a list of two elements. The non-const operator[] creates
             // members that are absent, so the key need not be in the export.
             j["profiles"][0]["keys"]["M2"]["G1"]["macro"] =
                 Json::array_t(1361, Json{{"delay_ms", 1}});
         },
         "profiles[0].keys.M2.G1.macro: too many steps (1361, at most 1360)"},
        {"name too long", [&](Json& j) { j["profiles"][1]["name"] = tooLong; },
         "profiles[1].name: too long (260 UTF-16 units, at most 259)"},
        {"program too long",
         [&](Json& j) { j["profiles"][0]["keys"]["M2"]["G2"]["program"] = tooLong; },
         "profiles[0].keys.M2.G2.program: too long"},
        {"unknown field", [](Json& j) { j["profiles"][0]["color"] = "#000000"; },
         "profiles[0].color: unknown field"},
        {"unknown mode", [](Json& j) { j["profiles"][0]["keys"]["M4"] = Json::object(); },
         "profiles[0].keys.M4: unknown field"},
        {"raw past the record's end",
         [](Json& j) {
             // Offset 6495 is the last byte of a 6496-byte record. Two bytes from there end at
             // 6497, so the start is in range and just the end is not.
             j["profiles"][0]["keys"]["M1"]["G1"]["raw"] =
                 Json::array({Json{{"offset", 6495}, {"hex", "0000"}}});
         },
         "profiles[0].keys.M1.G1.raw[0]: reaches past the end of the record (6496 bytes)"},
        {"raw that changes the profile count",
         [](Json& j) {
             // Appended, so the raw entries already exported stay in place. The configuration
             // holds two profiles, and this byte would make the count disagree with the list.
             j["raw"].push_back(Json{{"offset", 8}, {"hex", "05"}});
         },
         "raw: changes the number of profiles"},
        {"name of one of the agent's values", [](Json& j) { j["profiles"][1]["name"] = "Config"; },
         "profiles[1].name: is also the name of a stored value"},
        {"name of another profile's slot value",
         [](Json& j) { j["profiles"][0]["name"] = "slots-office"; },
         "profiles[0].name: is also the name of a stored value"},
        {"unknown format", [](Json& j) { j["format"] = 3; },
         "format: this tool reads formats 1 and 2"},
        {"unknown effect kind",
         [](Json& j) { j["profiles"][0]["lighting"][1]["effect_kind"] = "rainbow"; },
         "profiles[0].lighting[1].effect_kind: unknown name \"rainbow\""},
        {"shared slot value with other keys",
         [](Json& j) { j["profiles"][1]["slot_value"] = "slots-game"; },
         "profiles[1].keys: differs from another profile's keys"},
        {"no profiles", [](Json& j) { j["profiles"] = Json::array(); },
         "profiles: a list of at least one profile"},
        {"too many profiles", [](Json& j) { j["profiles"] = Json::array_t(101, j["profiles"][1]); },
         "profiles: too many profiles (101, at most 100)"},
    };

    const auto file = d73ctl_test::TestFile("d73ctl_invalid_test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one spoiled field cannot cause the error expected of
        // the next.
        Json spoiled = valid;
        c.spoil(spoiled);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the import opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << spoiled.dump(1);
        const CtlRun run = Ctl({"import", file.string()});
        EXPECT_EQ(run.code, 4) << run;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run;
        // Compares presence, type and bytes for the names in kStoredValues. A case that could
        // touch another value needs its name added there.
        EXPECT_TRUE(d73ctl_test::Snapshot() == stored) << "something was written";
    }

    using namespace std::string_literals;
    // A Json object holds one value per key and always dumps complete text, so these inputs are
    // spelled out. The last is four bytes, a brace and a quote each followed by a zero. The s
    // suffix keeps the zeros, where a plain C string would end at the first.
    const std::pair<std::string, const char*> texts[] = {
        {R"({"profiles": [)", "is not JSON"},
        {R"({"format": 2, "profiles": [{"name": "a", "name": "b"}]})",
         "profiles[0].name: appears twice in one object"},
        {"{\0\"\0"s, "UTF-16 text without a byte-order mark; save it as UTF-8"},
    };
    for (const auto& [text, message] : texts) {
        SCOPED_TRACE(message);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        const CtlRun run = Ctl({"import", file.string()});
        EXPECT_EQ(run.code, 4) << run;
        EXPECT_NE(run.err.find(message), std::string::npos) << run;
        EXPECT_TRUE(d73ctl_test::Snapshot() == stored);
    }
    std::filesystem::remove(file);
}

}  // namespace
