// The stored records as byte images: fields at their bytes, round trips
// that keep every byte, and the range rules for stored values.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/agent_state.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/profile_record.h"
#include "engine/text_field.h"

namespace {

using namespace engine;

std::vector<unsigned char> RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

char16_t UnitAt(const TextField& field, std::size_t i) {
    char16_t unit = 0;
    std::memcpy(&unit, reinterpret_cast<const unsigned char*>(&field) + i * 2, 2);
    return unit;
}

template <class Record>
std::unique_ptr<Record> RecordFromBytes(const std::vector<unsigned char>& bytes) {
    auto record = std::make_unique<Record>();
    std::memcpy(record.get(), bytes.data(), sizeof(Record));
    return record;
}

// Little-endian values placed at the stored offsets come out as the fields.
TEST(RecordLayout, StoredBytesReadAsFields) {
    std::vector<unsigned char> bytes(sizeof(KeySlotTable), 0);
    const std::size_t slot = SlotOffset(1, 4);
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<unsigned char>(v & 0xFF);
        bytes[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    bytes[slot + 0] = 4;
    bytes[slot + 1] = '2';
    bytes[slot + 2 + 4 * 7] = 255;  // step 7: delay of 0x1234 ms
    put16(slot + 2 + 4 * 7 + 2, 0x1234);
    put16(slot + 5962, u'C');
    bytes[slot + 6482] = PlayToggle;
    put16(slot + 6484, 0x0203);
    put16(slot + 6486, 0x0405);
    bytes[slot + 6488] = DelayRandom;
    put16(slot + 6492, 0x0607);
    put16(slot + 6494, 0x0809);

    const auto table = RecordFromBytes<KeySlotTable>(bytes);
    const KeySlot& s = table->slots[1][4];
    EXPECT_EQ(s.keyIndex, 4);
    EXPECT_EQ(s.action, ActionHoldKey);
    EXPECT_EQ(s.macro[7].vk, kStepDelay);
    EXPECT_EQ(s.macro[7].value, 0x1234);
    EXPECT_EQ(TextView(s.programPath).view(), u"C");
    EXPECT_EQ(s.playMode, PlayToggle);
    EXPECT_EQ(s.repeatCount, 0x0203);
    EXPECT_EQ(s.postDelay, 0x0405);
    EXPECT_EQ(s.delayMode, DelayRandom);
    EXPECT_EQ(s.fixedDelay, 0x0607);
    EXPECT_EQ(s.randomDelayMax, 0x0809);

    std::vector<unsigned char> config(sizeof(ConfigBlock), 0);
    const std::size_t profile = 12 + 3 * 1648;
    config[8] = 7;
    config[profile + 1560] = 1;
    config[profile + 1564 + 2 * 28 + 24] = 10;  // mode 2's speed index
    const auto block = RecordFromBytes<ConfigBlock>(config);
    EXPECT_EQ(block->profileCount, 7u);
    EXPECT_EQ(block->profiles[3].switchLock, 1u);
    EXPECT_EQ(block->profiles[3].modeLights[2].speedIndex, 10u);
}

// Loading the stored bytes into the state and storing them again keeps
// every byte: reserved text, reserved words and padding included.
TEST(RecordLayout, KeySlotTableRoundTripsThroughTheState) {
    const auto bytes = RandomBytes(sizeof(KeySlotTable), 1);
    const auto table = RecordFromBytes<KeySlotTable>(bytes);
    auto state = std::make_unique<AgentState>();
    state->ReplaceKeySlots(*table);
    auto back = std::make_unique<KeySlotTable>();
    state->CopyKeySlots(*back);
    EXPECT_EQ(std::memcmp(back.get(), bytes.data(), bytes.size()), 0);
}

TEST(RangeRules, ProfileCountIsClampedToTheTable) {
    struct Case {
        std::uint32_t stored;
        std::uint32_t used;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{57, 57}, Case{100, 100}, Case{101, 100},
                         Case{0xFFFFFFFF, 100}}) {
        auto config = std::make_unique<ConfigBlock>();
        config->profileCount = c.stored;
        EXPECT_EQ(ClampedProfileCount(*config), c.used) << "stored " << c.stored;
    }
}

TEST(RangeRules, IndexesOutsideTheRecordsFindNothing) {
    auto config = std::make_unique<ConfigBlock>();
    EXPECT_EQ(ProfileAt(*config, 99), &config->profiles[99]);
    EXPECT_EQ(ProfileAt(*config, 100), nullptr);
    EXPECT_EQ(ProfileAt(*config, 0xFFFFFFFF), nullptr);

    auto table = std::make_unique<KeySlotTable>();
    EXPECT_EQ(SlotAt(*table, 2, 5), &table->slots[2][5]);
    EXPECT_EQ(SlotAt(*table, 3, 0), nullptr);
    EXPECT_EQ(SlotAt(*table, 0, 6), nullptr);
    EXPECT_EQ(SlotAt(*table, 0xFFFFFFFF, 0xFFFFFFFF), nullptr);
}

// A value out of range is refused and the previous one stays, so an index
// taken from the state always lies inside the records.
TEST(RangeRules, CurrentModeAndProfileKeepTheirLastValidValue) {
    auto state = std::make_unique<AgentState>();
    EXPECT_TRUE(state->SetCurrentMode(2));
    EXPECT_FALSE(state->SetCurrentMode(3));
    EXPECT_FALSE(state->SetCurrentMode(0xFFFFFFFF));
    EXPECT_EQ(state->CurrentMode(), 2u);

    EXPECT_TRUE(state->SetCurrentProfile(99));
    EXPECT_FALSE(state->SetCurrentProfile(100));
    EXPECT_EQ(state->CurrentProfile(), 99u);
    EXPECT_TRUE(state->SetCurrentProfile(0));
    EXPECT_EQ(state->CurrentProfile(), 0u);
}

TEST(TextField, ReadStopsAtTheNulOrTheFieldsEnd) {
    ProfileRecord profile{};
    std::memset(&profile, 0x41, sizeof(profile));  // 'A' units everywhere, no NUL
    EXPECT_EQ(TextView(profile.slotValueName).view(), std::u16string(260, u'\x4141'));

    SetText(profile.name, u"Games");
    EXPECT_EQ(TextView(profile.name).view(), u"Games");
    // The units after the NUL keep their stored bytes.
    EXPECT_EQ(UnitAt(profile.name, 6), u'\x4141');
}

TEST(TextField, WriteKeepsRoomForTheNul) {
    ProfileRecord profile{};
    std::memset(&profile, 0x41, sizeof(profile));
    SetText(profile.linkedProgram, std::u16string(300, u'x'));
    EXPECT_EQ(TextView(profile.linkedProgram).view(), std::u16string(259, u'x'));
    EXPECT_EQ(UnitAt(profile.linkedProgram, 259), u'\0');
    EXPECT_EQ(profile.switchLock, 0x41414141u);  // the next field is untouched
}

}  // namespace
