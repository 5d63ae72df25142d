// Loading profiles from the settings key, and the first start that creates
// it, checked byte by byte against the stored images.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/profile_loader.h"
#include "engine/string_table.h"
#include "support/settings_registry.h"

namespace loader_test {

using namespace settings_registry;
namespace {

// The key-slot table a new key stores under "1", built from the offsets.
Bytes ResetTableImage() {
    Bytes bytes(kTableBytes);
    for (std::size_t mode = 0; mode < 3; ++mode) {
        for (std::size_t key = 0; key < 6; ++key) {
            const std::size_t slot = mode * 38976 + key * 6496;
            bytes[slot] = static_cast<std::byte>(key);
            PutU16(bytes, slot + 6484, 1);      // repeatCount
            PutU16(bytes, slot + 6486, 50);     // postDelay
            bytes[slot + 6488] = std::byte{2};  // delayMode
            PutU16(bytes, slot + 6490, 50);     // reserved word
            PutU16(bytes, slot + 6492, 50);     // fixedDelay
            PutU16(bytes, slot + 6494, 1000);   // randomDelayMax
        }
    }
    return bytes;
}

// The config a new key stores when the string table has no profile word.
Bytes NewConfigImage() {
    Bytes bytes(kConfigBytes);
    PutU32(bytes, 8, 1);
    PutText(bytes, ProfileAt(0), u" 1");
    PutText(bytes, ProfileAt(0) + 520, u"1");
    for (std::size_t mode = 0; mode < 3; ++mode) {
        const std::size_t light = ProfileAt(0) + 1564 + mode * 28;
        PutU32(bytes, light, 255);
        PutU32(bytes, light + 24, 6);
    }
    return bytes;
}

class ProfileLoader : public RegistryFixture {
  protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        engine::LoadStringTable(u"C:\\no such directory\\String.xml");
    }
    void FillSlots(std::uint8_t marker) {
        const Bytes table = TableImage(marker);
        state->WithKeySlots(
            [&](engine::KeySlotTable& slots) { std::memcpy(&slots, table.data(), kTableBytes); });
    }
};

TEST_F(ProfileLoader, FirstStartCreatesTheKeyWithOneProfile) {
    FillSlots(0xCD);  // reset replaces whatever was in memory
    engine::LoadProfiles(*state);

    const Stored config = ReadStored(u"config");
    ASSERT_TRUE(config.present);
    EXPECT_EQ(config.type, platform::RegType::Binary);
    EXPECT_TRUE(config.data == NewConfigImage());
    const Stored slots = ReadStored(u"1");
    ASSERT_TRUE(slots.present);
    EXPECT_EQ(slots.type, platform::RegType::Binary);
    EXPECT_TRUE(slots.data == ResetTableImage());
    for (const auto name : {u"currentprofile", u"currentmode"}) {
        const Stored value = ReadStored(name);
        EXPECT_EQ(value.type, platform::RegType::Dword);
        EXPECT_EQ(value.data, Dword(0));
    }

    EXPECT_TRUE(ConfigBytes(*state) == NewConfigImage());
    EXPECT_TRUE(SlotBytes(*state) == ResetTableImage());
    EXPECT_EQ(state->CurrentProfile(), 0u);
    EXPECT_EQ(state->CurrentMode(), 0u);
}

TEST_F(ProfileLoader, SlotTableFollowsTheCurrentProfile) {
    Store(u"config", ConfigImage(3));
    Store(u"currentprofile", Dword(2), platform::RegType::Dword);
    Store(u"currentmode", Dword(1), platform::RegType::Dword);
    for (std::uint8_t i = 0; i < 3; ++i) {
        Store(u"slots" + std::u16string(1, static_cast<char16_t>(u'0' + i)), TableImage(0x10 + i));
    }
    engine::LoadProfiles(*state);

    EXPECT_TRUE(ConfigBytes(*state) == ConfigImage(3));
    EXPECT_EQ(state->CurrentProfile(), 2u);
    EXPECT_EQ(state->CurrentMode(), 1u);
    EXPECT_TRUE(SlotBytes(*state) == TableImage(0x12));
    EXPECT_FALSE(ReadStored(u"1").present);  // an existing key is only read
}

// The value named after the current profile replaces the whole config, and
// the slot table is the one its own profile record names.
TEST_F(ProfileLoader, ProfileNamedConfigDecidesTheSlotTable) {
    Store(u"config", ConfigImage(3));
    Store(u"currentprofile", Dword(1), platform::RegType::Dword);
    Store(u"name1", ConfigImage(3, u"alt "));
    Store(u"slots1", TableImage(0x21));
    Store(u"alt slots1", TableImage(0x22));
    engine::LoadProfiles(*state);

    EXPECT_TRUE(ConfigBytes(*state) == ConfigImage(3, u"alt "));
    EXPECT_TRUE(SlotBytes(*state) == TableImage(0x22));
}

TEST_F(ProfileLoader, ReloadWithoutSlotValueKeepsTheAssignments) {
    Store(u"config", ConfigImage(2));
    FillSlots(0x77);
    engine::LoadProfiles(*state);

    EXPECT_TRUE(ConfigBytes(*state) == ConfigImage(2));
    EXPECT_TRUE(SlotBytes(*state) == TableImage(0x77));
}

TEST_F(ProfileLoader, IndexesOutOfRangeKeepThePreviousOnes) {
    ASSERT_TRUE(state->SetCurrentProfile(1));
    ASSERT_TRUE(state->SetCurrentMode(2));
    Store(u"config", ConfigImage(3));
    Store(u"currentprofile", Dword(150), platform::RegType::Dword);
    Store(u"currentmode", Dword(3), platform::RegType::Dword);
    Store(u"slots1", TableImage(0x31));
    engine::LoadProfiles(*state);

    EXPECT_EQ(state->CurrentProfile(), 1u);
    EXPECT_EQ(state->CurrentMode(), 2u);
    EXPECT_TRUE(SlotBytes(*state) == TableImage(0x31));
}

// A value longer than its target is unreadable; a shorter one overwrites
// only its own bytes.
TEST_F(ProfileLoader, ValueSizesAgainstTheirTargets) {
    struct Case {
        const char* what;
        std::size_t configSize;
        std::size_t slotSize;
        Bytes modeValue;
        std::uint32_t expectedMode;
    };
    const Case cases[] = {
        {"longer than the target", kConfigBytes + 1, kTableBytes + 1,
         Bytes{std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}}, 2},
        // Two bytes over the current mode 2 leave its upper bytes: mode 1.
        {"shorter than the target", 100, 300, Bytes{std::byte{1}, std::byte{0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::sim::reset();
        // A too-small buffer comes back scribbled, as Windows may leave it.
        platform::sim::scribbleTooSmallBuffers(true);
        state = std::make_unique<engine::AgentState>();
        // In memory: profile 0 holds slot value "slots0", mode 2.
        const Bytes before = ConfigImage(1, u"old ");
        std::memcpy(&state->config, before.data(), kConfigBytes);
        ASSERT_TRUE(state->SetCurrentMode(2));
        FillSlots(0x44);

        Bytes config = ConfigImage(1);
        config.resize(c.configSize, std::byte{0x99});
        Store(u"config", config);
        Store(u"currentmode", c.modeValue, platform::RegType::Dword);
        Bytes table = TableImage(0x55);
        table.resize(c.slotSize, std::byte{0x55});
        Store(u"old slots0", table);
        Store(u"slots0", table);
        engine::LoadProfiles(*state);

        Bytes expectedConfig = before;
        Bytes expectedSlots = TableImage(0x44);
        if (c.configSize <= kConfigBytes) {
            std::memcpy(expectedConfig.data(), config.data(), c.configSize);
            std::memset(expectedSlots.data(), 0x55, c.slotSize);
        }
        EXPECT_TRUE(ConfigBytes(*state) == expectedConfig);
        EXPECT_TRUE(SlotBytes(*state) == expectedSlots);
        EXPECT_EQ(state->CurrentMode(), c.expectedMode);
    }
}

TEST(ResetKeySlots, GivesEveryKeyItsIndexAndNoAction) {
    auto table = std::make_unique<engine::KeySlotTable>();
    std::memset(table.get(), 0xAB, sizeof(*table));
    engine::ResetKeySlots(*table);
    Bytes bytes(kTableBytes);
    std::memcpy(bytes.data(), table.get(), kTableBytes);
    EXPECT_TRUE(bytes == ResetTableImage());
}

}  // namespace
}  // namespace loader_test
