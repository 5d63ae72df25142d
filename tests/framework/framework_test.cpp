// The application and window framework: message maps, default handling and
// the loop that ends with the main window. Runs on whichever backend is linked.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/window_object.h"
#include "platform/window.h"

namespace {

using platform::LParam;
using platform::LResult;
using platform::WParam;

// Drives a window and an application built on the framework through ordinary message calls. A
// message to MappedWindow goes first to the map in OnWndMsg, then to its DefWindowProc override,
// then to the base class, and the list of seen messages records which of its own handlers ran.
// TestApp puts the same window under an application to check that Execute runs InitInstance, loops
// until the main window is gone and returns what ExitInstance answers.
constexpr std::uint32_t kMapped = platform::msg::kUser + 1;
constexpr std::uint32_t kMappedFallsThrough = platform::msg::kUser + 2;
constexpr std::uint32_t kOverridden = platform::msg::kUser + 3;
constexpr std::uint32_t kUnknown = platform::msg::kUser + 4;

class MappedWindow : public framework::WindowObject {
  public:
    std::vector<std::uint32_t> seen;  // messages in the order handlers saw them
    int created = 0;
    int destroyed = 0;
    // Has to be set before Create, because the create message arrives during that call.
    bool failCreate = false;

    bool Create() {
        return CreateEx(0, {}, u"framework test window", platform::style::kPopup, 1, 1, 1, 1);
    }

  protected:
    bool OnWndMsg(std::uint32_t message, WParam wParam, LParam lParam, LResult& result) override {
        using Entry = framework::MessageMapEntry<MappedWindow>;
        static constexpr std::array kMap{
            Entry{platform::msg::kCreate, &MappedWindow::OnCreate},
            Entry{platform::msg::kDestroy, &MappedWindow::OnDestroy},
            Entry{kMapped, &MappedWindow::OnMapped},
            Entry{kMappedFallsThrough, &MappedWindow::OnMappedFallsThrough},
        };
        return framework::DispatchMessageMap(*this, kMap, message, wParam, lParam, result);
    }

    // Reached by messages without a map entry. It answers kOverridden itself, 21 giving 42, and
    // passes the others to the base class.
    LResult DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam) override {
        if (message == kOverridden) {
            seen.push_back(message);
            return static_cast<LResult>(wParam) * 2;
        }
        return WindowObject::DefWindowProc(message, wParam, lParam);
    }

  private:
    LResult OnCreate(WParam, LParam) {
        ++created;
        // An answer of -1 to the create message makes the system give up the window, so CreateEx
        // fails.
        return failCreate ? -1 : Default();
    }
    LResult OnDestroy(WParam, LParam) {
        ++destroyed;
        return Default();
    }
    LResult OnMapped(WParam wParam, LParam lParam) {
        seen.push_back(kMapped);
        return static_cast<LResult>(wParam) + lParam;
    }
    // Does its own work, then lets the default handling answer.
    LResult OnMappedFallsThrough(WParam, LParam) {
        seen.push_back(kMappedFallsThrough);
        return Default();
    }
};

TEST(WindowObjectTest, MessageMapThenOverrideThenSystemDefault) {
    MappedWindow window;
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(window.created, 1);
    // Kept aside because the object's own handle is None after DestroyWindow, and the last check
    // asks the platform about the old one.
    const platform::WindowHandle hwnd = window.GetSafeHwnd();

    struct Case {
        std::uint32_t message;
        WParam wParam;
        LResult expected;
    };
    const Case cases[] = {
        {kMapped, 40, 42},            // handler's own answer (40 + lParam 2)
        {kMappedFallsThrough, 7, 0},  // handler, then the system's default answer
        {kOverridden, 21, 42},        // no map entry: the DefWindowProc override
        {kUnknown, 5, 0},             // nobody: the system's default answer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::sendMessage(hwnd, c.message, c.wParam, 2), c.expected) << c.message;
    }
    // kUnknown is absent because no handler of this class records it. Creation and destruction are
    // counted separately and do not appear here either.
    EXPECT_EQ(window.seen, (std::vector<std::uint32_t>{kMapped, kMappedFallsThrough, kOverridden}));

    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_EQ(window.GetSafeHwnd(), platform::WindowHandle::None);
    EXPECT_FALSE(platform::isWindow(hwnd));
}

TEST(WindowObjectTest, CreateAnsweredWithMinusOneFails) {
    MappedWindow window;
    window.failCreate = true;
    EXPECT_FALSE(window.Create());
    EXPECT_EQ(window.GetSafeHwnd(), platform::WindowHandle::None);
}

// Each test sets the flags before Execute, which calls InitInstance.
class TestApp : public framework::Application {
  public:
    bool createWindow = true;
    bool initResult = true;
    int exitCalls = 0;
    MappedWindow window;

    bool InitInstance() override {
        if (createWindow) {
            window.Create();
            // Names the window whose destruction ends the loop.
            m_pMainWnd = &window;
            // Closing goes through the queue, after the loop has started.
            platform::postMessage(window.GetSafeHwnd(), platform::msg::kClose, 0, 0);
        }
        return initResult;
    }
    int ExitInstance() override {
        ++exitCalls;
        // The added 5 makes the exit code recognisable: the base class answers 0 here, so Execute
        // returns 5 only if it passes on this method's result.
        return Application::ExitInstance() + 5;
    }
};

TEST(ApplicationTest, LoopEndsWhenTheMainWindowIsDestroyed) {
    TestApp app;
    EXPECT_EQ(app.Execute(), 5);
    EXPECT_EQ(app.exitCalls, 1);
    EXPECT_EQ(app.window.destroyed, 1);
}

TEST(ApplicationTest, NoMainWindowEndsAtOnceThroughExitInstance) {
    TestApp app;
    // InitInstance still returns true, so it is the missing main window that ends Execute.
    // ExitInstance runs once all the same.
    app.createWindow = false;
    EXPECT_EQ(app.Execute(), 5);
    EXPECT_EQ(app.exitCalls, 1);
}

}  // namespace
