// Where the simulation finds the files the logic names with Windows paths.
// What the reader makes of a file's bytes is the platform contract's.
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

}  // namespace
