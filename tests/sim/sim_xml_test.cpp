// The XML reader with untrusted input: well-formed files give their tree,
// everything unsafe or malformed gives nothing, and entities never expand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/sim_control.h"
#include "platform/xml.h"

namespace {

namespace sim = platform::sim;
namespace fs = std::filesystem;

class SimXml : public testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        dir_ = fs::temp_directory_path() /
               ("d73_sim_xml_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        sim::reset();
    }

    // Writes bytes to a file of the test's directory; returns its path as the
    // logic would pass it.
    std::u16string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        const std::string path = (dir_ / name).string();
        return std::u16string(path.begin(), path.end());
    }

    fs::path dir_;
};

TEST_F(SimXml, ReadsTheTreeWithEachElementsOwnText) {
    const auto path = write("String.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!-- comment -->\n"
                            "<Strings lang=\"en\">\n"
                            "  <Item>A &amp; B &#x263A;</Item>\n"
                            "  <Item>one<b>bold</b> two<![CDATA[<raw>]]></Item>\n"
                            "  <Empty/>\n"
                            "  <Gr\xC3\xBC\xC3\x9F>\xC3\xA9t\xC3\xA9</Gr\xC3\xBC\xC3\x9F>\n"
                            "</Strings>\n");
    const auto root = platform::loadXmlFile(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"Strings");
    ASSERT_EQ(root->children.size(), 4u);
    EXPECT_EQ(root->children[0].text, u"A & B \u263A");
    EXPECT_EQ(root->children[1].text, u"one two<raw>") << "own text only, CDATA included";
    ASSERT_EQ(root->children[1].children.size(), 1u);
    EXPECT_EQ(root->children[1].children[0].text, u"bold");
    EXPECT_EQ(root->children[2].name, u"Empty");
    EXPECT_TRUE(root->children[2].text.empty());
    EXPECT_EQ(root->children[3].name, u"Gr\u00FC\u00DF");
    EXPECT_EQ(root->children[3].text, u"\u00E9t\u00E9");
}

TEST_F(SimXml, AcceptsUtf8WithBomAndUtf16WithBom) {
    const auto utf8 = write("bom8.xml", "\xEF\xBB\xBF<r>x</r>");
    ASSERT_TRUE(platform::loadXmlFile(utf8));
    EXPECT_EQ(platform::loadXmlFile(utf8)->text, u"x");

    // "<r>é</r>" in UTF-16LE with its mark.
    const std::string utf16{"\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18};
    const auto root = platform::loadXmlFile(write("bom16.xml", utf16));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"r");
    EXPECT_EQ(root->text, u"\u00E9");
}

TEST_F(SimXml, WindowsPathsWithADriveMapBelowTheDriveRoot) {
    write("String.xml", "<r>drive</r>");
    sim::setDriveRoot(dir_.parent_path());
    const std::string leaf = dir_.filename().string();
    const std::u16string windowsPath =
        u"C:\\" + std::u16string(leaf.begin(), leaf.end()) + u"\\String.xml";
    const auto root = platform::loadXmlFile(windowsPath);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, u"drive");
}

struct RejectCase {
    const char* name;
    std::string bytes;
};

class SimXmlRejects : public SimXml, public testing::WithParamInterface<RejectCase> {};

TEST_P(SimXmlRejects, GivesNothing) {
    EXPECT_FALSE(platform::loadXmlFile(write("bad.xml", GetParam().bytes)));
}

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<e>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</e>";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SimXmlRejects,
    testing::Values(RejectCase{"Empty", ""}, RejectCase{"OnlyWhitespace", "  \n"},
                    RejectCase{"Unclosed", "<a><b></a>"}, RejectCase{"Truncated", "<a>text"},
                    RejectCase{"TwoRoots", "<a/><b/>"}, RejectCase{"TextBesideRoot", "<a/>tail"},
                    RejectCase{"Latin1Byte", "<a>caf\xE9</a>"},
                    RejectCase{"OverlongUtf8", "<a>\xC0\xAF</a>"},
                    RejectCase{"Utf8Surrogate", "<a>\xED\xA0\x80</a>"},
                    RejectCase{"Utf16OddLength", std::string("\xFF\xFE<\0a\0/\0>", 9)},
                    RejectCase{"TooDeep", nested(65)}),
    [](const testing::TestParamInfo<RejectCase>& row) { return std::string(row.param.name); });

TEST_F(SimXml, DepthUpToTheLimitIsFine) {
    EXPECT_TRUE(platform::loadXmlFile(write("deep.xml", nested(64))));
}

TEST_F(SimXml, MissingFileGivesNothing) {
    EXPECT_FALSE(platform::loadXmlFile(write("x.xml", "<a/>") + u".missing"));
}

TEST_F(SimXml, SizeLimitCountsTheWholeFile) {
    const std::string small = "<a>12345</a>";  // 12 bytes
    const auto path = write("small.xml", small);
    EXPECT_TRUE(platform::loadXmlFile(path, small.size()));
    EXPECT_FALSE(platform::loadXmlFile(path, small.size() - 1));

    // Just over the default limit, made of well-formed content.
    std::string big = "<a>";
    big.append(platform::kXmlMaxFileBytes - 7 + 1, 'x');
    big += "</a>";
    ASSERT_EQ(big.size(), platform::kXmlMaxFileBytes + 1);
    EXPECT_FALSE(platform::loadXmlFile(write("big.xml", big)));
    big.erase(3, 1);
    EXPECT_TRUE(platform::loadXmlFile(write("limit.xml", big)));
}

TEST_F(SimXml, DeclaredEntitiesNeverExpand) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    std::string previous = "lol";
    for (int level = 1; level <= 9; ++level) {
        const std::string name = "lol" + std::to_string(level);
        laughs += " <!ENTITY " + name + " \"";
        for (int i = 0; i < 10; ++i) {
            laughs += "&" + previous + ";";
        }
        laughs += "\">\n";
        previous = name;
    }
    laughs += "]>\n<lolz>&lol9;</lolz>\n";
    const auto root = platform::loadXmlFile(write("laughs.xml", laughs));
    // Either refused or the reference left as it is: never a billion laughs.
    if (root) {
        EXPECT_LE(root->text.size(), std::u16string(u"&lol9;").size());
        EXPECT_EQ(root->text.find(u"lollol"), std::u16string::npos);
    }
}

TEST_F(SimXml, ExternalEntitiesAreNeverRead) {
    const auto secret = write("secret.txt", "TOP-SECRET-CONTENT");
    const std::string secretPath(secret.begin(), secret.end());
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n"
        " <!ENTITY ext SYSTEM \"file://" +
        secretPath +
        "\">\n"
        " <!ENTITY pw SYSTEM \"file:///etc/passwd\">\n"
        "]>\n<r>&ext;&pw;</r>\n";
    const auto root = platform::loadXmlFile(write("external.xml", xml));
    if (root) {
        EXPECT_EQ(root->text.find(u"TOP-SECRET"), std::u16string::npos);
        EXPECT_EQ(root->text.find(u"root:"), std::u16string::npos);
    }
}

}  // namespace
