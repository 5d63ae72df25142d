// What the XmlLite reader adds to the platform contract: a document type is
// refused outright (DTD processing prohibited), as is an undeclared entity;
// the reader's library is loaded only while a file is read.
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

struct RejectCase {
    const char* name;
    std::string bytes;
};

class XmlReaderRejects : public XmlReader, public testing::WithParamInterface<RejectCase> {};

TEST_P(XmlReaderRejects, GivesNothing) {
    EXPECT_FALSE(platform::loadXmlFile(write("bad.xml", GetParam().bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    DocumentTypes, XmlReaderRejects,
    testing::Values(
        RejectCase{"Doctype", "<!DOCTYPE a><a/>"},
        RejectCase{"InternalEntity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        RejectCase{"ExternalEntity",
                   "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///c:/windows/win.ini\">]><a>&e;</a>"}),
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

// The file is read once at start: its reader is not kept loaded after it.
TEST_F(XmlReader, ReadsAndLeavesNoReaderLibraryLoaded) {
    const auto root = platform::loadXmlFile(write("ok.xml", "<a><b>text</b></a>"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"a");
    EXPECT_EQ(::GetModuleHandleW(L"xmllite.dll"), nullptr);
}

}  // namespace
