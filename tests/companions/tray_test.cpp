// The tray program: started unless "DisableTray" says otherwise, told of
// the keyboard's presence when its window exists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "companions/companion_names.h"
#include "companions/tray.h"
#include "engine/settings_key.h"
#include "platform/launch.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;

constexpr std::u16string_view kTrayPath = u"C:\\Program Files\\Quorvel\\QvlIcon.exe";

// Starts each test from a cleared simulation, so neither registry values nor recorded program
// starts carry over from the test before.
class Tray : public ::testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
};

// Creates the key at path when it is missing and stores value as the four raw bytes of a DWORD. A
// failed ASSERT here returns only from this helper, and the calling test runs on.
void StoreDword(std::u16string_view path, std::u16string_view name, std::uint32_t value) {
    const auto key = platform::RegistryKey::create(path, platform::reg_access::kReadWrite);
    ASSERT_TRUE(key);
    std::byte bytes[4];
    std::memcpy(bytes, &value, 4);
    ASSERT_EQ(key.set(name, platform::RegType::Dword, bytes), platform::RegStatus::Success);
}

TEST_F(Tray, DisableTrayDecidesTheStart) {
    struct Case {
        const char* what;
        // Matters only where disableTray is empty, since StoreDword creates the key itself. It
        // separates a missing key from a key without the value.
        bool createParent;
        std::optional<std::uint32_t> disableTray;
        bool started;
    };
    const Case cases[] = {
        {"no parent key", false, std::nullopt, true},
        {"no value", true, std::nullopt, true},
        {"0", true, 0u, true},
        {"1", true, 1u, false},
        {"any nonzero", true, 0x100u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one test, so the fixture's reset is not enough. Without this one the
        // second case would count four starts instead of two.
        platform::sim::reset();
        if (c.createParent) {
            ASSERT_TRUE(platform::RegistryKey::create(engine::kParentKeyPath,
                                                      platform::reg_access::kReadWrite));
        }
        if (c.disableTray) {
            StoreDword(engine::kParentKeyPath, u"DisableTray", *c.disableTray);
        }
        companions::LaunchTrayProgram();
        companions::LaunchTrayProgram();  // every trigger starts it again

        const auto starts = platform::sim::programStarts();
        // Both launches count: two starts when allowed, none when DisableTray is nonzero.
        ASSERT_EQ(starts.size(), c.started ? 2u : 0u);
        for (const auto& start : starts) {
            EXPECT_EQ(start.kind, platform::sim::StartKind::ShellOpen);
            EXPECT_TRUE(start.path == kTrayPath);
            EXPECT_TRUE(start.arguments.empty());
            EXPECT_EQ(start.show, platform::kShowShow);
        }
    }
}

// Only the parent key counts: the same value in the settings key is not read.
TEST_F(Tray, DisableTrayInTheSettingsKeyIsIgnored) {
    // The same 1 under the parent key prevents the start, so the one start counted below shows
    // that this key was not consulted.
    StoreDword(engine::kSettingsKeyPath, u"DisableTray", 1);
    companions::LaunchTrayProgram();
    EXPECT_EQ(platform::sim::programStarts().size(), 1u);
}

TEST_F(Tray, PresenceIsPostedWhenTheWindowExistsEvenIfDisabled) {
    StoreDword(engine::kParentKeyPath, u"DisableTray", 1);
    companions::NotifyTrayPresence(true);  // no window yet: nothing

    const auto tray = companion_standins::StartTray();
    // The window is up but DisableTray is 1, so this must start nothing, which the last check of
    // the test confirms.
    companions::LaunchTrayProgram();
    companions::NotifyTrayPresence(true);
    companions::NotifyTrayPresence(false);
    // Notices are posted and may arrive after the calls return, so wait for both before reading
    // them.
    ASSERT_TRUE(tray->waitFor(companions::WM_TRAY_DEVICE_PRESENCE, 2, 5s));

    const auto notices = tray->received(companions::WM_TRAY_DEVICE_PRESENCE);
    // Two and not three: the notice given before the window existed was dropped, not kept for
    // later.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].wParam, 1u);
    EXPECT_EQ(notices[1].wParam, 0u);
    EXPECT_EQ(notices[0].lParam, 0);
    EXPECT_TRUE(platform::sim::programStarts().empty());
}

}  // namespace
