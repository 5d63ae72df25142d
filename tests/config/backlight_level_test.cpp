// The backlight level the main window shows: from the agent's record when
// the window starts or the keyboard attaches, from each backlight key after.
#include "shipped/config/backlight_level.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/sim/sim_control.h"
#include "shipped/profile_formats/settings_store.h"
#include "support/settings_registry.h"

namespace {

using namespace settings_registry;

TEST(BacklightLevel, OnlyBacklightKeysReportALevel) {
    // 0xF9 and 0xFE lie just outside the backlight codes and give no level. 0x800000FA ends in the
    // same byte as 0xFA, yet gives none either, so the whole 32-bit code has to match and not just
    // its low byte.
    const std::pair<std::uint32_t, std::optional<std::uint32_t>> cases[] = {
        {0xF9, std::nullopt}, {0xFA, 0u},
        {0xFC, 2u},           {0xFD, 3u},
        {0xFE, std::nullopt}, {0x800000FA, std::nullopt},
        {0xD0, std::nullopt}, {0xFFFE, std::nullopt},
    };
    for (const auto& [code, level] : cases) {
        EXPECT_EQ(config_model::BacklightOfEvent(code), level) << std::hex << code;
    }
}

TEST(BacklightLevel, ShownAsALevelOrNotKnown) {
    struct Case {
        std::optional<std::uint32_t> level;
        bool attached;
        std::u16string text;
    };
    // Levels run from 0 to 3, so 4 reads as not known, the same as no level at all. A detached
    // keyboard hides even a valid level, as with 2 in the last case.
    const Case cases[] = {
        {0u, true, u"Backlight: level 0 of 3"},        {3u, true, u"Backlight: level 3 of 3"},
        {std::nullopt, true, u"Backlight: not known"}, {4u, true, u"Backlight: not known"},
        {2u, false, u"Backlight: not known"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config_model::BacklightText(c.level, c.attached), c.text);
    }
}

TEST(BacklightLevel, ReadFromTheAgentsRecord) {
    struct Case {
        const char* name;
        std::function<void()> store;
        std::optional<std::uint32_t> level;
    };
    // The second case writes a different value, so the settings key exists but Light does not. A
    // stored 4 is out of range, and records of 2 or 8 bytes are not the four bytes of a DWORD;
    // these all give no level rather than a cut or clamped one.
    const Case cases[] = {
        {"no settings key", [] {}, std::nullopt},
        {"nothing recorded", [] { Store(u"currentmode", Dword(1), platform::RegType::Dword); },
         std::nullopt},
        {"level 0", [] { Store(u"Light", Dword(0), platform::RegType::Dword); }, 0u},
        {"level 3", [] { Store(u"Light", Dword(3), platform::RegType::Dword); }, 3u},
        {"no level", [] { Store(u"Light", Dword(4), platform::RegType::Dword); }, std::nullopt},
        {"too short", [] { Store(u"Light", Bytes(2), platform::RegType::Binary); }, std::nullopt},
        {"too long", [] { Store(u"Light", Bytes(8), platform::RegType::Binary); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to run before store, because it wipes the registry that store fills.
        platform::sim::reset();
        c.store();
        EXPECT_EQ(profile_formats::ReadBacklightLevel(), c.level);
    }
}

}  // namespace
