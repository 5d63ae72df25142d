// The XmlLite reader with untrusted files: well-formed ones give their tree,
// everything unsafe, malformed or too large gives nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>
#include "platform/xml.h"

namespace {

namespace fs = std::filesystem;

class XmlReader : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("d73_xml_") + info->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::u16string write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        const std::wstring wide = path.wstring();
        return std::u16string(wide.begin(), wide.end());
    }

    fs::path dir_;
};

TEST_F(XmlReader, ReadsTheTreeWithEachElementsOwnText) {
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
    EXPECT_TRUE(root->text.empty()) << "whitespace between elements is dropped";
    ASSERT_EQ(root->children.size(), 5u);
    EXPECT_EQ(root->children[0].text, u"A & B \u263A");
    EXPECT_EQ(root->children[1].text, u"one two<raw>") << "own text only, CDATA included";
    ASSERT_EQ(root->children[1].children.size(), 1u);
    EXPECT_EQ(root->children[1].children[0].text, u"bold");
    EXPECT_EQ(root->children[2].name, u"Empty");
    EXPECT_TRUE(root->children[2].text.empty());
    EXPECT_TRUE(root->children[2].children.empty());
    EXPECT_EQ(root->children[3].name, u"Gr\u00FC\u00DF");
    EXPECT_EQ(root->children[3].text, u"\u00E9t\u00E9");
    EXPECT_EQ(root->children[4].text, u"  padded  ") << "text with content is kept whole";
}

TEST_F(XmlReader, AcceptsUtf8WithMarkAndUtf16WithMark) {
    const auto utf8 = platform::loadXmlFile(write("bom8.xml", "\xEF\xBB\xBF<r>x</r>"));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->text, u"x");

    // "<r>é</r>" in UTF-16LE with its mark.
    const std::string utf16{"\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18};
    const auto root = platform::loadXmlFile(write("bom16.xml", utf16));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"r");
    EXPECT_EQ(root->text, u"\u00E9");
}

struct RejectCase {
    const char* name;
    std::string bytes;
};

class XmlReaderRejects : public XmlReader, public testing::WithParamInterface<RejectCase> {};

TEST_P(XmlReaderRejects, GivesNothing) {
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
    Inputs, XmlReaderRejects,
    testing::Values(
        RejectCase{"Empty", ""}, RejectCase{"OnlyWhitespace", "  \n"},
        RejectCase{"Unclosed", "<a><b></a>"}, RejectCase{"Truncated", "<a>text"},
        RejectCase{"TwoRoots", "<a/><b/>"}, RejectCase{"TextBesideRoot", "<a/>tail"},
        RejectCase{"Latin1Byte", "<a>caf\xE9</a>"},
        RejectCase{"DeclaredLatin1",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"},
        RejectCase{"OverlongUtf8", "<a>\xC0\xAF</a>"},
        RejectCase{"Utf8Surrogate", "<a>\xED\xA0\x80</a>"},
        RejectCase{"Utf16OddLength", std::string("\xFF\xFE<\0a\0/\0>", 9)},
        RejectCase{"Doctype", "<!DOCTYPE a><a/>"},
        RejectCase{"InternalEntity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        RejectCase{"ExternalEntity",
                   "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///c:/windows/win.ini\">]><a>&e;</a>"},
        RejectCase{"TooDeep", nested(65)}),
    [](const testing::TestParamInfo<RejectCase>& row) { return std::string(row.param.name); });

bool runningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(XmlReader, UndeclaredEntityIsRefused) {
    const auto root = platform::loadXmlFile(write("nbsp.xml", "<a>&nbsp;</a>"));
    if (runningUnderWine()) {
        // Windows' XmlLite reports WC_E_UNDECLAREDENTITY; Wine 8's accepts the
        // file. Either way the reference must not turn into text.
        if (root) {
            EXPECT_EQ(root->text.find(u'\u00A0'), std::u16string::npos);
        }
        return;
    }
    EXPECT_FALSE(root);
}

TEST_F(XmlReader, DepthUpToTheLimitIsFine) {
    EXPECT_TRUE(platform::loadXmlFile(write("deep.xml", nested(64))));
}

TEST_F(XmlReader, MissingFileGivesNothing) {
    EXPECT_FALSE(platform::loadXmlFile(write("x.xml", "<a/>") + u".missing"));
}

TEST_F(XmlReader, SizeLimitCountsTheWholeFile) {
    const std::string small = "<a>12345</a>";  // 12 bytes
    const auto path = write("small.xml", small);
    EXPECT_TRUE(platform::loadXmlFile(path, small.size()));
    EXPECT_FALSE(platform::loadXmlFile(path, small.size() - 1));

    std::string big = "<a>";
    big.append(platform::kXmlMaxFileBytes - 7 + 1, 'x');
    big += "</a>";
    ASSERT_EQ(big.size(), platform::kXmlMaxFileBytes + 1);
    EXPECT_FALSE(platform::loadXmlFile(write("big.xml", big)));
    big.erase(3, 1);
    EXPECT_TRUE(platform::loadXmlFile(write("limit.xml", big)));
}

}  // namespace
