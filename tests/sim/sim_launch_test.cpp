// The program-start log, its handler, and the workstation lock count.
#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/launch.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"

namespace {

namespace sim = platform::sim;

// Starts programs and locks the workstation through the platform calls, then checks what the
// simulation kept of them. Each start goes into a log whatever its outcome, and a handler, if one
// is set, decides whether it succeeds. SetUp and TearDown both reset, so neither the log nor a
// handler passes from one test to the next.
class SimLaunch : public testing::Test {
  protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override { sim::reset(); }
};

class StandIn final : public platform::WindowHandler {
  public:
    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
};

TEST_F(SimLaunch, StartsAreLoggedWithWhatWasAsked) {
    EXPECT_TRUE(platform::shellOpen(u"C:\\Docs\\notes.txt", platform::kShowNormal));
    EXPECT_TRUE(
        platform::startProcess(u"C:\\Program Files\\Tool\\tool.exe", u"-x 1", platform::kShowHide));
    const auto starts = sim::programStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].kind, sim::StartKind::ShellOpen);
    EXPECT_EQ(starts[0].path, u"C:\\Docs\\notes.txt");
    EXPECT_TRUE(starts[0].arguments.empty());
    EXPECT_EQ(starts[0].show, platform::kShowNormal);
    EXPECT_EQ(starts[1].kind, sim::StartKind::Process);
    EXPECT_EQ(starts[1].path, u"C:\\Program Files\\Tool\\tool.exe");
    EXPECT_EQ(starts[1].arguments, u"-x 1");
    EXPECT_EQ(starts[1].show, platform::kShowHide);
}

TEST_F(SimLaunch, HandlerDecidesSuccessAndCanBringUpAStandInWindow) {
    StandIn standIn;
    platform::WindowHandle started = platform::WindowHandle::None;
    // The lambda refers to standIn and started, which die with the test body. TearDown's reset
    // drops it before another test starts a program.
    sim::setProgramStartHandler([&](const sim::ProgramStart& start) {
        // Matched by suffix: C:\Q\OSD.exe gets a window and true, while C:\missing.exe falls
        // through to false.
        if (start.path.ends_with(u"OSD.exe")) {
            platform::WindowSpec params;
            params.title = u"Stand-in OSD";
            started = platform::createWindow(params, standIn);
            return true;
        }
        return false;
    });
    EXPECT_FALSE(platform::shellOpen(u"C:\\missing.exe", platform::kShowShow));
    EXPECT_TRUE(platform::startProcess(u"C:\\Q\\OSD.exe", u"", platform::kShowShow));
    EXPECT_EQ(sim::programStarts().size(), 2u) << "failed starts are logged too";
    EXPECT_NE(started, platform::WindowHandle::None);
    EXPECT_EQ(platform::findWindow(std::nullopt, u"Stand-in OSD"), started);
    // Has to go before standIn leaves scope, since the window hands its messages to that object.
    platform::destroyWindow(started);
}

TEST_F(SimLaunch, LocksAreCountedAndResetClearsEverything) {
    platform::lockWorkStation();
    platform::lockWorkStation();
    EXPECT_EQ(sim::workstationLocks(), 2);
    sim::setProgramStartHandler([](const sim::ProgramStart&) { return false; });
    platform::shellOpen(u"x", 0);
    sim::reset();
    EXPECT_EQ(sim::workstationLocks(), 0);
    EXPECT_TRUE(sim::programStarts().empty());
    // The handler set above refuses every start, so true here shows that the reset removed it.
    EXPECT_TRUE(platform::shellOpen(u"x", 0)) << "no handler after reset: starts succeed";
}

}  // namespace
