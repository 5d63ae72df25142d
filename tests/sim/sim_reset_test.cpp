// reset() brings the simulation back to its start state.
#include <gtest/gtest.h>

#include <array>

#include "platform/desktop.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"

namespace {

namespace sim = platform::sim;
using platform::RegistryKey;
using platform::RegStatus;

// Changes the simulation's state, calls sim::reset() and checks what returned to its default and
// what stayed. The registry, the settable answers and the session registrations go back. Windows,
// with the process set as their owner, survive, so a test has to destroy its own. The last test
// follows the foreground window from creation to destruction.
class Plain final : public platform::WindowHandler {
  public:
    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
};

TEST(SimReset, EmptiesTheRegistry) {
    sim::reset();
    const std::array<std::byte, 2> data{std::byte{1}, std::byte{2}};
    {
        // The key object lives only in this block, so none is left when the reset below runs.
        const auto key = RegistryKey::create(u"Software\\SimReset", platform::reg_access::kWrite);
        ASSERT_TRUE(key);
        ASSERT_EQ(key.set(u"v", platform::RegType::Binary, data), RegStatus::Success);
    }
    sim::reset();
    // Starts as Success, so FileNotFound can only have been written by the failing open.
    RegStatus status = RegStatus::Success;
    EXPECT_FALSE(RegistryKey::open(u"Software\\SimReset", platform::reg_access::kRead, &status));
    EXPECT_EQ(status, RegStatus::FileNotFound);
    // The parent is gone as well, so the reset empties the tree and not just the key made above.
    EXPECT_FALSE(RegistryKey::open(u"Software", platform::reg_access::kRead));
}

TEST(SimReset, RestoresDefaultAnswersButLeavesWindowsAlone) {
    Plain handler;
    platform::WindowSpec params;
    params.title = u"SimResetSurvivor";
    const auto window = platform::createWindow(params, handler);
    ASSERT_NE(window, platform::WindowHandle::None);
    // The settings here differ from the defaults checked below, so each check can tell a restored
    // value from one left over.
    sim::setExecutablePath(u"C:\\other.exe");
    sim::setScreenSaverRunning(std::nullopt);
    sim::setProcesses({});
    sim::setWindowProcess(window, 77);
    ASSERT_TRUE(platform::registerSessionNotification(window));

    sim::reset();
    EXPECT_EQ(platform::executablePath(), u"C:\\Program Files\\Quorvel\\D73Hid.exe");
    EXPECT_EQ(platform::screenSaverRunning(), std::optional<bool>(false));
    // The table was set to empty above; the single entry is the default one again.
    EXPECT_EQ(platform::processSnapshot().size(), 1u);
    EXPECT_FALSE(sim::sessionNotificationRegistered(window));
    EXPECT_TRUE(platform::isWindow(window));
    platform::ProcessId process = 0;
    platform::windowThreadProcessId(window, &process);
    EXPECT_EQ(process, 77u) << "the window's owner is part of the window";
    platform::destroyWindow(window);
}

TEST(SimReset, ForegroundWindowFollowsTheWindowsLife) {
    sim::reset();
    Plain handler;
    platform::WindowSpec params;
    const auto window = platform::createWindow(params, handler);
    // Creating a window does not bring it to the foreground; that takes the explicit call below.
    EXPECT_EQ(platform::foregroundWindow(), platform::WindowHandle::None);
    ASSERT_TRUE(platform::setForegroundWindow(window));
    EXPECT_EQ(platform::foregroundWindow(), window);
    platform::destroyWindow(window);
    EXPECT_EQ(platform::foregroundWindow(), platform::WindowHandle::None);
    // The handle is stale by now, so the request is refused.
    EXPECT_FALSE(platform::setForegroundWindow(window));
}

}  // namespace
