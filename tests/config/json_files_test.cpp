/*
 * Sends a configuration through a JSON file and back and expects identical bytes, then checks that
 * unusable files are refused. ExportFile reports success as an empty string. ImportFile returns an
 * empty result on failure and puts the reason in error.
 */
#include "shipped/config/json_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/text_field.h"
#include "shipped/config/key_edits.h"
#include "shipped/config/profile_edits.h"

namespace {

std::filesystem::path TempFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("config_json_") +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + name);
}

TEST(JsonFiles, ExportThenImportGivesTheSameRecords) {
    profile_formats::Configuration c;
    config_model::NewConfiguration(c);
    ASSERT_EQ(config_model::AddProfile(c, u"Zw\u00f6lf"), "");
    engine::KeySlot& g1 = config_model::TableOf(c, 1).slots[2][0];
    ASSERT_TRUE(config_model::InsertStep(g1, 0, {0x41, 0, 1}));
    g1.action = engine::ActionMacro;
    c.config->profiles[1].modeLights[0].reserved2 = 7;  // only "raw" can carry it

    const auto path = TempFile("round.json");
    ASSERT_EQ(config_model::ExportFile(c, path), "");
    std::string error;
    const auto back = config_model::ImportFile(path, error);
    // Removed before the assertion, so a failed import leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << error;
    // Compares the whole block, reserved fields included, so the 7 in reserved2 must survive.
    EXPECT_EQ(std::memcmp(back->config.get(), c.config.get(), sizeof(engine::ConfigBlock)), 0);
    ASSERT_EQ(back->tables.size(), 2u);
    for (const auto& [name, table] : c.tables) {
        EXPECT_EQ(
            std::memcmp(back->tables.at(name).get(), table.get(), sizeof(engine::KeySlotTable)), 0);
    }
}

TEST(JsonFiles, AFileThatIsNoConfigurationIsRefusedWithItsReason) {
    const auto path = TempFile("bad.json");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // import.
    std::ofstream(path) << R"({"format": 2, "profiles": "none"})";
    std::string error;
    EXPECT_FALSE(config_model::ImportFile(path, error));
    std::filesystem::remove(path);
    EXPECT_NE(error, "");
    EXPECT_FALSE(config_model::ImportFile(TempFile("missing.json"), error));
    EXPECT_EQ(error, "the file could not be opened");
}

}  // namespace
