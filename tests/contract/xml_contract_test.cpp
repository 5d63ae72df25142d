// The XML reader with untrusted files, on either backend: well-formed ones
// give their tree, malformed or too large ones give nothing, and no entity
// ever expands or pulls in another file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/xml.h"

namespace {

namespace fs = std::filesystem;

// Writes small XML files byte for byte and checks what platform::loadXmlFile makes of them. The
// fixture gives a test its own temporary directory, write() puts a file there and returns its
// path, and the test loads that path and examines the tree or expects none. The rejection cases
// run through the same fixture with one input per row. Size and depth limits are tested on both
// sides of the boundary, and the entity tests accept either a refusal or a tree without expanded
// content.
class XmlContract : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name keep the directories of different tests apart. For parameterized
        // tests these names contain slashes, as in GivesNothing/Empty, so the path has several new
        // levels and needs create_directories.
        dir_ = fs::temp_directory_path() /
               (std::string("d73_xml_contract_") + info->test_suite_name() + "_" + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error code overload does not throw, so a file that cannot be removed does not fail a
        // test that has passed.
        fs::remove_all(dir_, ignored);
    }

    // Writes bytes to a file of the test's own directory; returns its path as
    // the logic would pass it.
    std::u16string write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        // Binary mode keeps line ends and UTF-16 bytes as given. The stream is a temporary that
        // closes at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.u16string();
    }

    fs::path dir_;
};

TEST_F(XmlContract, ReadsTheTreeWithEachElementsOwnText) {
    const auto path = write("String.xml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!-- comment -->\n"
                            "<Strings lang=\"en\">\n"
                            "  <Item>A &amp; B &#x263A;</Item>\n"
                            "  <Item>one<b>bold</b> two<![CDATA[<raw>]]></Item>\n"
                            "  <Empty/>\n"
                            "  <Gr\xC3\xBC\xC3\x9F>\xC3\xA9t\xC3\xA9</Gr\xC3\xBC\xC3\x9F>\n"
                            "  <Spaced>  padded  </Spaced>\n"
                            "</Strings>\n");
    const auto root = platform::loadXmlFile(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"Strings");
    EXPECT_TRUE(root->text.empty()) << "whitespace between elements is not text";
    ASSERT_EQ(root->children.size(), 5u);
    // Both the named and the numeric reference are resolved: &amp; becomes an ampersand and
    // &#x263A; the character U+263A.
    EXPECT_EQ(root->children[0].text, u"A & B \u263A");
    // The pieces around the child are joined: "one", then " two", then the CDATA content, whose
    // angle brackets stay plain text. "bold" belongs to the child alone.
    EXPECT_EQ(root->children[1].text, u"one two<raw>") << "own text only, CDATA included";
    ASSERT_EQ(root->children[1].children.size(), 1u);
    EXPECT_EQ(root->children[1].children[0].text, u"bold");
    EXPECT_EQ(root->children[2].name, u"Empty");
    EXPECT_TRUE(root->children[2].text.empty());
    EXPECT_EQ(root->children[3].name, u"Gr\u00FC\u00DF");
    EXPECT_EQ(root->children[3].text, u"\u00E9t\u00E9");
    EXPECT_EQ(root->children[4].text, u"  padded  ") << "text with content is kept whole";
}

TEST_F(XmlContract, AcceptsUtf8WithMarkAndUtf16WithMark) {
    const auto utf8 = platform::loadXmlFile(write("bom8.xml", "\xEF\xBB\xBF<r>x</r>"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->text, u"x");

    // "<r>é</r>" in UTF-16LE with its mark.
    const std::string utf16{"\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18};
    // The length 18 is 2 bytes for the mark and 8 characters of 2 bytes. It has to be given
    // because a plain literal would end at its first zero byte.
    const auto root = platform::loadXmlFile(write("bom16.xml", utf16));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"r");
    EXPECT_EQ(root->text, u"\u00E9");
}

// The bytes are a std::string and not a char pointer, so a row may contain zero bytes, as the
// UTF-16 one does.
struct RejectCase {
    const char* name;
    std::string bytes;
};

class XmlContractRejects : public XmlContract, public testing::WithParamInterface<RejectCase> {};

TEST_P(XmlContractRejects, GivesNothing) {
    EXPECT_FALSE(platform::loadXmlFile(write("bad.xml", GetParam().bytes)));
}

// Depth counts the root: nested(2) gives <e><e></e></e>.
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

// The byte rows each break one encoding rule: E9 begins a longer UTF-8 sequence that does not
// follow, C0 AF spells a slash in two bytes instead of one, and ED A0 80 is the surrogate U+D800.
// In the 9 byte UTF-16 row, 2 for the mark and 6 for three characters leave half a character.
// Declaring ISO-8859-1 does not make its bytes acceptable.
INSTANTIATE_TEST_SUITE_P(
    Inputs, XmlContractRejects,
    testing::Values(RejectCase{"Empty", ""}, RejectCase{"OnlyWhitespace", "  \n"},
                    RejectCase{"Unclosed", "<a><b></a>"}, RejectCase{"Truncated", "<a>text"},
                    RejectCase{"TwoRoots", "<a/><b/>"}, RejectCase{"TextBesideRoot", "<a/>tail"},
                    RejectCase{"Latin1Byte", "<a>caf\xE9</a>"},
                    RejectCase{"DeclaredLatin1",
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"},
                    RejectCase{"OverlongUtf8", "<a>\xC0\xAF</a>"},
                    RejectCase{"Utf8Surrogate", "<a>\xED\xA0\x80</a>"},
                    RejectCase{"Utf16OddLength", std::string("\xFF\xFE<\0a\0/\0>", 9)},
                    RejectCase{"TooDeep", nested(65)}),
    [](const testing::TestParamInfo<RejectCase>& row) { return std::string(row.param.name); });

TEST_F(XmlContract, DepthUpToTheLimitIsFine) {
    // The deepest tree that is accepted; the TooDeep row above, with 65 levels, is the first one
    // refused.
    EXPECT_TRUE(platform::loadXmlFile(write("deep.xml", nested(64))));
}

TEST_F(XmlContract, MissingFileGivesNothing) {
    // The directory and x.xml exist, so the load fails because of the file's name alone.
    EXPECT_FALSE(platform::loadXmlFile(write("x.xml", "<a/>") + u".missing"));
}

TEST_F(XmlContract, SizeLimitCountsTheWholeFile) {
    const std::string small = "<a>12345</a>";  // 12 bytes
    const auto path = write("small.xml", small);
    // The limit is inclusive and counts the tags too: 12 bytes pass a limit of 12 and fail one of
    // 11, although the text is just 5 characters long.
    EXPECT_TRUE(platform::loadXmlFile(path, small.size()));
    EXPECT_FALSE(platform::loadXmlFile(path, small.size() - 1));

    // Just over the default limit, made of well-formed content.
    std::string big = "<a>";
    // The tags take 7 bytes, 3 to open and 4 to close, so this many x bring the file to one byte
    // over the limit.
    big.append(platform::kXmlMaxFileBytes - 7 + 1, 'x');
    big += "</a>";
    ASSERT_EQ(big.size(), platform::kXmlMaxFileBytes + 1);
    EXPECT_FALSE(platform::loadXmlFile(write("big.xml", big)));
    // Position 3 is the first x after the opening tag. Removing it leaves the XML well-formed and
    // exactly at the limit, so the size alone decides between the two results.
    big.erase(3, 1);
    EXPECT_TRUE(platform::loadXmlFile(write("limit.xml", big)));
}

// A document type is refused by one reader and skipped by another; either
// way its entities never expand.
TEST_F(XmlContract, DeclaredEntitiesNeverExpand) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    std::string previous = "lol";
    // Each level refers ten times to the one before, so lol1 stands for 10 copies of "lol" and
    // lol9 for 10 to the power of 9, about 3 billion characters from a file of less than a
    // kilobyte or so.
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
    if (root) {
        // The text may be at most as long as the reference itself, 6 characters, which allows a
        // reader that leaves it unresolved or drops it.
        EXPECT_LE(root->text.size(), std::u16string(u"&lol9;").size());
        EXPECT_EQ(root->text.find(u"lollol"), std::u16string::npos);
    }
}

TEST_F(XmlContract, ExternalEntitiesAreNeverRead) {
    write("secret.txt", "TOP-SECRET-CONTENT");
    // The file does exist and the URL is absolute, so a reader that followed external entities
    // would find the content. generic_string gives the forward slashes that a URL needs.
    const std::string secretUrl = "file:///" + (dir_ / "secret.txt").generic_string();
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n <!ENTITY ext SYSTEM \"" +
                            secretUrl + "\">\n]>\n<r>&ext;</r>\n";
    const auto root = platform::loadXmlFile(write("external.xml", xml));
    if (root) {
        EXPECT_EQ(root->text.find(u"TOP-SECRET"), std::u16string::npos);
    }
}

}  // namespace
