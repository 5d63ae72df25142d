// "String.xml": the nested section walk of the lookup, files that give the
// empty table, and the first profile's name made from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/profile_loader.h"
#include "engine/string_table.h"
#include "platform/sim/sim_control.h"
#include "support/settings_registry.h"

namespace loader_test {

using namespace settings_registry;
namespace {

// Each test writes a String.xml into a temporary directory that stands in for the simulated C:
// drive, loads it through the engine and checks the text that comes out. The fixture sets the
// drive root and the executable path first, because the table's path is asked for without
// arguments and has to lead to the written file. Lookup then reloads the table each time, so a
// result belongs to the file as last written. The table is shared by the whole process, which is
// why TearDown empties it. The last test goes one step further and reads the profile name out of
// the stored config block.
class StringTableFile : public RegistryFixture {
  protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        // The test's own name in the path keeps the tests' directories apart. A directory left by
        // a broken run does no harm, as create_directories accepts one that exists.
        root = std::filesystem::temp_directory_path() /
               ("d73-string-table-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "Agent Dir");
        platform::sim::setDriveRoot(root);
        platform::sim::setExecutablePath(u"C:\\Agent Dir\\D73Hid.exe");
    }
    void TearDown() override {
        platform::sim::setDriveRoot("/");
        engine::LoadStringTable(u"");  // leaves the process's table empty again
        std::filesystem::remove_all(root);
    }
    void Write(std::string_view content) {
        // Binary mode keeps the bytes as given, and truncation drops the previous case's text. The
        // stream closes when the function returns, so the file is complete before a lookup reads
        // it.
        std::ofstream file(root / "Agent Dir" / "String.xml", std::ios::binary | std::ios::trunc);
        file << content;
    }
    std::u16string Lookup() {
        engine::LoadStringTable(engine::StringTablePath());
        return engine::LookupString(u"ManageProfile", u"Profile");
    }

    std::filesystem::path root;
};

TEST_F(StringTableFile, SectionWalk) {
    struct Case {
        const char* what;
        std::string_view xml;
        std::u16string_view expected;
    };
    // Only a ManageProfile directly under the root counts, and the first one settles the result:
    // with an empty first section the word "later" in the second is not found. Malformed XML and
    // invalid UTF-8 give an empty string, not a partial text.
    const Case cases[] = {
        {"root, section, item",
         "<Strings><ManageProfile><Profile>T</Profile></ManageProfile></Strings>", u"T"},
        {"any root name, other items first",
         "<x><Other><Profile>no</Profile></Other>"
         "<ManageProfile><New>n</New><Profile>T</Profile></ManageProfile></x>",
         u"T"},
        {"first section decides, a later one is not searched",
         "<r><ManageProfile><Other/></ManageProfile>"
         "<ManageProfile><Profile>later</Profile></ManageProfile></r>",
         u""},
        {"the search goes on inside the first section",
         "<r><ManageProfile><ManageProfile><Profile>inner</Profile></ManageProfile></"
         "ManageProfile></r>",
         u"inner"},
        {"item directly under the root", "<r><Profile>T</Profile></r>", u""},
        {"section as the root itself", "<ManageProfile><Profile>T</Profile></ManageProfile>", u""},
        {"predefined entities decoded",
         "<r><ManageProfile><Profile>A &amp; B &lt;1&gt;</Profile></ManageProfile></r>",
         u"A & B <1>"},
        {"UTF-8 text", "<r><ManageProfile><Profile>Profil \xC3\xBC</Profile></ManageProfile></r>",
         u"Profil \u00FC"},
        {"malformed", "<r><ManageProfile><Profile>T</Profile></ManageProfile>", u""},
        {"empty file", "", u""},
        {"not UTF-8", "<r><ManageProfile><Profile>\xFF\xFE\xFD</Profile></ManageProfile></r>", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.xml);
        EXPECT_TRUE(Lookup() == c.expected);
    }
}

TEST_F(StringTableFile, MissingOrOversizedFileGivesTheEmptyTable) {
    Write("<r><ManageProfile><Profile>T</Profile></ManageProfile></r>");
    // Shows that the small file loads, so the empty results below come from the size or the
    // absence of the file.
    ASSERT_TRUE(Lookup() == u"T");

    std::string big = "<r><ManageProfile><Profile>T</Profile></ManageProfile><!--";
    // The comment adds 2 << 20 = 2,097,152 bytes to a document that is well-formed and holds the
    // item, which leaves size as the only reason for an empty result.
    big.append(2u << 20, 'x');
    big += "--></r>";
    Write(big);
    EXPECT_TRUE(Lookup().empty());

    std::filesystem::remove(root / "Agent Dir" / "String.xml");
    EXPECT_TRUE(Lookup().empty());
}

// Outside input: a declared entity, even one built to grow without end, is
// never expanded into the text.
TEST_F(StringTableFile, DeclaredEntitiesAreNeverExpanded) {
    Write(R"(<?xml version="1.0"?>
<!DOCTYPE r [
  <!ENTITY a "EXPANDED">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
]>
<r><ManageProfile><Profile>&c;</Profile></ManageProfile></r>)");
    // Full expansion would give 10 x 10 = 100 copies of the word. The check asks only that none
    // appears and leaves open what the lookup returns instead.
    EXPECT_EQ(Lookup().find(u"EXPANDED"), std::u16string::npos);
}

// The first profile of a new key is named from the table, cut to 259 units.
TEST_F(StringTableFile, FirstProfileNameComesFromTheTable) {
    struct Case {
        const char* what;
        std::string xml;
        std::u16string name;
    };
    // The name is the table's word followed by " 1". A missing word leaves just " 1", and 300
    // letters plus " 1" make 302 units, so the cut at 259 takes the number away too.
    const Case cases[] = {
        {"item present", "<r><ManageProfile><Profile>T</Profile></ManageProfile></r>", u"T 1"},
        {"first section without the item",
         "<r><ManageProfile/><ManageProfile><Profile>T</Profile></ManageProfile></r>", u" 1"},
        {"long word",
         "<r><ManageProfile><Profile>" + std::string(300, 'w') + "</Profile></ManageProfile></r>",
         std::u16string(259, u'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset comes first in each case, so the drive root and executable path from SetUp
        // have to be set again before the table's path is asked for.
        platform::sim::reset();
        platform::sim::setDriveRoot(root);
        platform::sim::setExecutablePath(u"C:\\Agent Dir\\D73Hid.exe");
        state = std::make_unique<engine::AgentState>();
        Write(c.xml);
        // The table has to be loaded before the profiles, since LoadProfiles takes the first name
        // from it.
        engine::LoadStringTable(engine::StringTablePath());
        engine::LoadProfiles(*state);

        const Stored config = ReadStored(u"config");
        // An assertion and not an expectation, because the range compared below would run past the
        // end of a shorter block.
        ASSERT_EQ(config.data.size(), kConfigBytes);
        // 520 bytes are 260 UTF-16 units. The whole field is compared, so stray bytes after the
        // terminator fail as well.
        Bytes expected(520);
        PutText(expected, 0, c.name);  // and its NUL, unit 259 at the most
        EXPECT_TRUE(Bytes(config.data.begin() + kProfilesAt,
                          config.data.begin() + kProfilesAt + 520) == expected);
    }
}

}  // namespace
}  // namespace loader_test
