// Comparing executable names as the process list reports them.
#include <gtest/gtest.h>

#include <string_view>

#include "case_names.h"
#include "platform/threads.h"

namespace {

// Each row gives two names and the answer expected from platform::sameNameIgnoringCase. The test
// asks in both orders, so a row holds for its mirror image too.
struct NameCase {
    const char* name;
    std::u16string_view a;
    std::u16string_view b;
    bool same;
};

class SameNameCases : public testing::TestWithParam<NameCase> {};

TEST_P(SameNameCases, WholeNamesEqualIgnoringCase) {
    const NameCase& c = GetParam();
    EXPECT_EQ(platform::sameNameIgnoringCase(c.a, c.b), c.same);
    // Swapping the arguments catches a comparison that looks at only one length: a prefix match
    // would accept game against game.exe in one order only.
    EXPECT_EQ(platform::sameNameIgnoringCase(c.b, c.a), c.same);
}

// The Path row shows that no directory is stripped, so a caller holding a full path must cut it
// down first.
INSTANTIATE_TEST_SUITE_P(Names, SameNameCases,
                         testing::Values(NameCase{"Equal", u"game.exe", u"game.exe", true},
                                         NameCase{"OtherCase", u"Game.EXE", u"gAME.exe", true},
                                         NameCase{"Prefix", u"game", u"game.exe", false},
                                         NameCase{"Suffix", u"ame.exe", u"game.exe", false},
                                         NameCase{"Path", u"C:\\Games\\game.exe", u"game.exe",
                                                  false},
                                         NameCase{"Different", u"game.exe", u"gamf.exe", false},
                                         NameCase{"BothEmpty", u"", u"", true}),
                         contract::CaseName());

}  // namespace
