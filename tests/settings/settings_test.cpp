// The values the agent writes into its settings key, and "BackLight", the
// one block it reads back, with the registry's buffer rules.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/settings.h"
#include "engine/settings_key.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"
#include "support/settings_registry.h"

namespace {

using platform::RegistryKey;
using platform::RegType;

using settings_registry::ReadStored;
using settings_registry::Stored;

// Writes settings through the agent's functions and reads the raw registry values back, checking
// name, type and bytes. Every test starts from a reset simulation without the settings key, and
// those that need the key create it first, since the agent's writers do not. Store and Pattern
// plant values of a chosen type and length, so that ReadBackLight can be shown right and wrong
// ones. DwordBytes gives the four bytes expected for a number, in the machine's own byte order.
std::vector<std::byte> DwordBytes(std::uint32_t value) {
    std::vector<std::byte> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

void Store(std::u16string_view name, RegType type, const std::vector<std::byte>& data) {
    const RegistryKey key =
        RegistryKey::create(engine::kSettingsKeyPath, platform::reg_access::kReadWrite);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.set(name, type, data), platform::RegStatus::Success);
}

// Counts up from first, so Pattern(10, 100) holds 100 to 109. With the arguments used here no byte
// is zero, which keeps the data distinct from a cleared block.
std::vector<std::byte> Pattern(std::size_t size, std::uint8_t first) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::byte>(first + i);
    }
    return bytes;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
    // Takes the loader's part, so that the writers under test have a key to write to.
    void CreateKey() {
        ASSERT_TRUE(
            RegistryKey::create(engine::kSettingsKeyPath, platform::reg_access::kReadWrite));
    }
};

TEST_F(Settings, DeviceStateWritesAreDwords) {
    CreateKey();
    agent::WriteDevicePlug(1);
    agent::WriteLight(3);
    agent::WriteCurrentMode(2);
    agent::WriteCurrentProfile(7);

    struct Case {
        std::u16string_view name;
        std::uint32_t value;
    };
    for (const Case& c : {Case{u"DevicePlug", 1}, Case{u"Light", 3}, Case{u"currentmode", 2},
                          Case{u"currentprofile", 7}}) {
        const Stored stored = ReadStored(c.name);
        // Copying char16_t units into char works here because the value names are plain ASCII.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        ASSERT_TRUE(stored.present);
        EXPECT_EQ(stored.type, RegType::Dword);
        EXPECT_EQ(stored.data, DwordBytes(c.value));
    }
    // Zero is stored as a value like any other and replaces the earlier 1; the value is not
    // removed.
    agent::WriteDevicePlug(0);
    EXPECT_EQ(ReadStored(u"DevicePlug").data, DwordBytes(0));
}

// Only the loader creates the key; without it every write goes nowhere.
TEST_F(Settings, WritesWithoutTheKeyCreateNothing) {
    agent::WriteDevicePlug(1);
    agent::WriteLight(2);
    agent::WriteBackLight({});
    // Opening, unlike creating, does not make the key, so this failure shows that none of the
    // three writes did.
    EXPECT_FALSE(RegistryKey::open(engine::kSettingsKeyPath, platform::reg_access::kRead));
}

TEST_F(Settings, BackLightReadsOnlyWhatFitsAsBinary) {
    const std::vector<std::byte> full = Pattern(28, 1);
    const std::vector<std::byte> shorter = Pattern(10, 100);
    agent::BackLightBlock before;
    // The filler makes three outcomes distinguishable: bytes read from the registry, bytes set to
    // zero and bytes left untouched.
    before.fill(std::byte{0xEE});

    agent::BackLightBlock zeros{};
    agent::BackLightBlock fullBlock{};
    std::memcpy(fullBlock.data(), full.data(), 28);
    agent::BackLightBlock shortBlock = before;
    // The expected block is 100 to 109 in its first ten bytes, then 18 bytes of 0xEE, because a
    // short value does not clear the rest.
    std::memcpy(shortBlock.data(), shorter.data(), 10);

    struct Case {
        const char* what;
        bool createKey;
        RegType type;
        std::vector<std::byte> stored;  // empty: no value
        agent::BackLightBlock expected;
    };
    // Both type and size matter. 40 bytes do not fit the 28-byte block, a dword fits but has the
    // wrong type, and the string value has the right size and the wrong type. In each of these
    // cases the whole block is zeroed, not left as it was.
    const Case cases[] = {
        {"no key", false, RegType::None, {}, zeros},
        {"no value", true, RegType::None, {}, zeros},
        {"28 bytes binary", true, RegType::Binary, full, fullBlock},
        {"10 bytes binary fills only those", true, RegType::Binary, shorter, shortBlock},
        {"40 bytes binary", true, RegType::Binary, Pattern(40, 1), zeros},
        {"dword", true, RegType::Dword, DwordBytes(0x12345678), zeros},
        {"28 bytes of string type", true, RegType::String, full, zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty registry, or a value stored by the one before could be read
        // again.
        platform::sim::reset();
        if (c.createKey) {
            CreateKey();
        }
        if (!c.stored.empty()) {
            Store(u"BackLight", c.type, c.stored);
        }
        agent::BackLightBlock block = before;
        agent::ReadBackLight(block);
        EXPECT_EQ(block, c.expected);
    }
}

// What a read made of a wrong value is what the attach writes back.
TEST_F(Settings, BackLightOfWrongSizeIsWrittenBackAsZeroBinary) {
    CreateKey();
    Store(u"BackLight", RegType::Binary, Pattern(40, 1));
    agent::BackLightBlock block;
    // A non-zero filler proves that the zeros written back come from the read and not from the
    // block's initial state.
    block.fill(std::byte{0x55});
    agent::ReadBackLight(block);
    agent::WriteBackLight(block);

    const Stored stored = ReadStored(u"BackLight");
    EXPECT_EQ(stored.type, RegType::Binary);
    // The value written back has the block's 28 bytes, not the 40 that were stored.
    EXPECT_EQ(stored.data, std::vector<std::byte>(28, std::byte{0}));
}

TEST_F(Settings, RecordingProgressWritesItsFourValues) {
    CreateKey();
    engine::MacroSteps events{};
    events[0] = engine::MacroStep{'A', 0, 1};
    events[1] = engine::MacroStep{255, 0, 120};
    // The three numbers are the button, the mode and the index, all different so that a mix-up
    // between the values below would show.
    agent::WriteRecordingProgress(events, 4, 1, 2);

    const Stored stored = ReadStored(u"tmpmacroevent");
    EXPECT_EQ(stored.type, RegType::Binary);
    // The whole array is stored, unused steps included, so its size does not depend on how many
    // steps were recorded.
    ASSERT_EQ(stored.data.size(), 5440u);
    EXPECT_EQ(std::memcmp(stored.data.data(), events.data(), 5440), 0);
    EXPECT_EQ(ReadStored(u"tmpmacrobuttonid").data, DwordBytes(4));
    EXPECT_EQ(ReadStored(u"tmpmacromodeid").data, DwordBytes(1));
    EXPECT_EQ(ReadStored(u"tmpmacroindex").data, DwordBytes(2));
}

TEST_F(Settings, KeySlotTableIsStoredByteForByte) {
    CreateKey();
    auto table = std::make_unique<engine::KeySlotTable>();
    auto* bytes = reinterpret_cast<unsigned char*>(table.get());
    for (std::size_t i = 0; i < sizeof(engine::KeySlotTable); ++i) {
        // Taken modulo 256 this runs 3, 10, 17 and so on. As 7 is odd, all 256 values come up
        // before the pattern repeats, so shifted or swapped bytes show up.
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    agent::WriteKeySlotTable(u"Slots 9", *table);

    const Stored stored = ReadStored(u"Slots 9");
    EXPECT_EQ(stored.type, RegType::Binary);
    ASSERT_EQ(stored.data.size(), sizeof(engine::KeySlotTable));
    EXPECT_EQ(std::memcmp(stored.data.data(), bytes, sizeof(engine::KeySlotTable)), 0);
}

}  // namespace
