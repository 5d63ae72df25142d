// What the window saves: the stored records with only the edited bytes
// changed, every other byte (stale steps, reserved words, text tails) as the
// store held it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "byte_diff.h"
#include "platform/sim/sim_control.h"
#include "shipped/config/key_edits.h"
#include "shipped/config/profile_edits.h"
#include "shipped/profile_formats/settings_store.h"
#include "support/settings_registry.h"

namespace {

using namespace settings_registry;

// Collects neighbouring changed bytes into one run, keyed by the offset of its first byte. One
// equal byte ends a run, so a change in ASCII text gives a separate run for each character. On
// unequal sizes the expectation fails and the loop stops at the shorter image.
byte_diff::Runs Changed(const Bytes& before, const Bytes& after) {
    EXPECT_EQ(before.size(), after.size());
    byte_diff::Runs runs;
    bool open = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (before[i] != after[i]) {
            if (!open) {
                start = i;
                open = true;
            }
            runs[start].push_back(static_cast<std::uint8_t>(after[i]));
        } else {
            open = false;
        }
    }
    return runs;
}

class StoreRoundTrip : public testing::Test {
  protected:
    void SetUp() override {
        // The simulated platform outlives a single test, so it is cleared before anything is
        // stored.
        platform::sim::reset();
        config_ = ConfigImage(3);
        // These values lie where a normal edit never looks. Code that rebuilt the records instead
        // of keeping them would lose them, and the comparison would show it.
        PutU32(config_, ProfileAt(2) + 1564 + 4, 0x5A5A5A5A);  // a reserved lighting word
        PutU16(config_, ProfileAt(1) + 1040 + 100, u'q');      // a text tail past its NUL
        PutU32(config_, 0, 1);                                 // the agent switched off
        for (std::uint8_t i = 0; i < 3; ++i) {
            tables_[i] = TableImage(static_cast<std::uint8_t>(0x20 + i));
            // Byte 10 is the vk of step 2; zero there ends the macro, while the filler behind it
            // stays as stale steps.
            tables_[i][2 + 2 * 4] = std::byte{0};  // G1 of M1: two steps, stale ones after
        }
        Store(u"config", config_);
        for (std::uint8_t i = 0; i < 3; ++i) {
            Store(SlotsName(i), tables_[i]);
        }
        Store(u"currentprofile", Dword(1), platform::RegType::Dword);
        Store(u"currentmode", Dword(2), platform::RegType::Dword);
    }

    static std::u16string SlotsName(std::uint8_t i) {
        return u"slots" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    }

    // The images exactly as stored, kept as the baseline for the comparisons after saving.
    Bytes config_;
    Bytes tables_[3];
};

TEST_F(StoreRoundTrip, OnlyTheEditedBytesChange) {
    std::string error;
    auto c = profile_formats::ReadConfiguration(error);
    ASSERT_TRUE(c) << error;
    ASSERT_EQ(config_model::RenameProfile(*c, 0, u"Zed"), "");
    // Edits a different profile than the rename does, so the config record and one table change
    // while two tables must not.
    ASSERT_TRUE(
        config_model::InsertStep(config_model::TableOf(*c, 1).slots[0][0], 0, {0x10, 0, 1}));
    ASSERT_TRUE(profile_formats::WriteConfiguration(*c, error)) << error;

    // The new name and its NUL cover four units; whatever followed in the old name is kept.
    const byte_diff::Runs renamed{{ProfileAt(0), {'Z'}},
                                  {ProfileAt(0) + 2, {'e'}},
                                  {ProfileAt(0) + 4, {'d'}},
                                  {ProfileAt(0) + 6, {0}}};
    EXPECT_EQ(Changed(config_, ReadStored(u"config").data), renamed);
    // Table 1 is filled with 0x21. The new step fills bytes 2 to 5. Old step 0 lands on an
    // identical step 1, and old step 1 on step 2, where only the zeroed vk at byte 10 differs. The
    // end step then clears bytes 14 to 17, and the stale steps from byte 18 on are untouched.
    const byte_diff::Runs inserted{{2, {0x10, 0, 1, 0}}, {10, {0x21}}, {14, {0, 0, 0, 0}}};
    EXPECT_EQ(Changed(tables_[1], ReadStored(SlotsName(1)).data), inserted);
    EXPECT_EQ(ReadStored(SlotsName(0)).data, tables_[0]);
    EXPECT_EQ(ReadStored(SlotsName(2)).data, tables_[2]);
    // Neither edit selects another profile, so saving must write back the same profile and mode
    // numbers.
    EXPECT_EQ(ReadStored(u"currentprofile").data, Dword(1));
    EXPECT_EQ(ReadStored(u"currentmode").data, Dword(2));
}

TEST_F(StoreRoundTrip, ANewProfileIsStoredWithItsFreshTable) {
    std::string error;
    auto c = profile_formats::ReadConfiguration(error);
    ASSERT_TRUE(c) << error;
    ASSERT_EQ(config_model::AddProfile(*c, u"New"), "");
    ASSERT_TRUE(profile_formats::WriteConfiguration(*c, error)) << error;

    // Reads everything back from the store, so the checks below see what was saved and not the
    // object that was edited.
    auto again = profile_formats::ReadConfiguration(error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->config->profileCount, 4u);
    const engine::KeySlotTable& table = config_model::TableOf(*again, 3);
    // Index 5, repeat count 1 and speed 6 are defaults of a fresh profile; a zeroed table or
    // record would fail here.
    EXPECT_EQ(table.slots[2][5].keyIndex, 5);
    EXPECT_EQ(table.slots[2][5].repeatCount, 1);
    EXPECT_EQ(again->config->profiles[3].modeLights[0].speedIndex, 6u);
    EXPECT_EQ(ReadStored(SlotsName(0)).data, tables_[0]);
}

}  // namespace
