// The simulated settings key as the configuration program leaves it: values
// stored and read back as raw bytes, records built at their byte offsets.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agent_state.h"
#include "engine/settings_key.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"

namespace settings_registry {

using Bytes = std::vector<std::byte>;

// ConfigBytes and SlotBytes copy this many bytes straight out of the engine's objects, so neither
// size may exceed the object it is used on.
inline constexpr std::size_t kConfigBytes = 164812;
inline constexpr std::size_t kTableBytes = 116928;
inline constexpr std::size_t kProfileBytes = 1648;
inline constexpr std::size_t kProfilesAt = 12;

// The Put helpers copy with memcpy because an offset need not be aligned for the value. They do
// not check the range: the caller makes sure that the whole value fits behind at.
inline void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    std::memcpy(bytes.data() + at, &value, 2);
}
inline void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}
// Needs two bytes per unit and two for the terminator: "name0" takes 12.
inline void PutText(Bytes& bytes, std::size_t at, std::u16string_view text) {
    std::memcpy(bytes.data() + at, text.data(), text.size() * 2);
    PutU16(bytes, at + text.size() * 2, 0);
}
// Profile 1 starts at 12 + 1648 = 1660. The image has room for 100 records, as 12 + 100 * 1648 is
// exactly kConfigBytes.
inline std::size_t ProfileAt(std::size_t index) {
    return kProfilesAt + index * kProfileBytes;
}

// A config image with profiles named name<i> holding slot value slots<i>.
inline Bytes ConfigImage(std::uint32_t profiles, std::u16string_view prefix = u"") {
    Bytes bytes(kConfigBytes);
    PutU32(bytes, 8, profiles);
    for (std::uint32_t i = 0; i < profiles; ++i) {
        // A single character numbers the profile, so the names end in a digit for up to ten
        // profiles only.
        const std::u16string n(std::u16string(prefix) + u"name" + static_cast<char16_t>(u'0' + i));
        const std::u16string s(std::u16string(prefix) + u"slots" + static_cast<char16_t>(u'0' + i));
        PutText(bytes, ProfileAt(i), n);
        // The slot value's name sits 520 bytes into the record, which leaves the profile name 259
        // units and its terminator.
        PutText(bytes, ProfileAt(i) + 520, s);
    }
    return bytes;
}

// A slot table whose every byte says which table it is.
inline Bytes TableImage(std::uint8_t marker) {
    return Bytes(kTableBytes, static_cast<std::byte>(marker));
}

inline Bytes Dword(std::uint32_t value) {
    Bytes bytes(4);
    PutU32(bytes, 0, value);
    return bytes;
}

// A failed ASSERT returns from Store alone; the calling test goes on with the failure recorded.
inline void Store(std::u16string_view name, const Bytes& data,
                  platform::RegType type = platform::RegType::Binary) {
    const auto key =
        platform::RegistryKey::create(engine::kSettingsKeyPath, platform::reg_access::kReadWrite);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.set(name, type, data), platform::RegStatus::Success);
}

// Check present before data: if the second query fails, data is already sized but holds nothing
// read.
struct Stored {
    bool present = false;
    platform::RegType type = platform::RegType::None;
    Bytes data;
};
inline Stored ReadStored(std::u16string_view name) {
    Stored stored;
    const auto key =
        platform::RegistryKey::open(engine::kSettingsKeyPath, platform::reg_access::kRead);
    if (!key) {
        return stored;
    }
    // The query with an empty buffer asks for the size alone; the second one fills a buffer of
    // that size.
    const auto size = key.query(name, {});
    if (size.status != platform::RegStatus::Success) {
        return stored;
    }
    stored.data.resize(size.size);
    const auto result = key.query(name, stored.data);
    stored.present = result.status == platform::RegStatus::Success;
    stored.type = result.type;
    return stored;
}

inline Bytes ConfigBytes(const engine::AgentState& state) {
    Bytes bytes(kConfigBytes);
    std::memcpy(bytes.data(), &state.config, kConfigBytes);
    return bytes;
}
inline Bytes SlotBytes(const engine::AgentState& state) {
    Bytes bytes(kTableBytes);
    // The copy is made inside the callback, the one place where the table is handed out.
    state.ReadKeySlots(
        [&](const engine::KeySlotTable& table) { std::memcpy(bytes.data(), &table, kTableBytes); });
    return bytes;
}

// The state is a member, so it is constructed before SetUp resets the simulation. It lives on the
// heap because its configuration alone takes over 160 KB.
class RegistryFixture : public ::testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
    std::unique_ptr<engine::AgentState> state = std::make_unique<engine::AgentState>();
};

}  // namespace settings_registry
