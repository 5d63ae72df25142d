// The keyboard-hook library: found beside the executable only, switched on
// with the window and off, removed and unloaded with it; missing pieces are
// simply not called.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/device_events.h"
#include "support/agent_window_fixture.h"

namespace {

// Runs the agent window against stub exports registered with the simulated platform and compares
// the order in which they are called. The stubs write to a log, and the install stub also keeps
// the window it was given. A test registers the library first and then calls Start(), during which
// the window loads it and makes its first calls; DestroyWindow() brings the closing ones. Log and
// window are globals, so SetUp() has to clear them before another run.
std::vector<std::string> g_calls;
void* g_installedWindow = nullptr;

int InstallHook(HWND__* window) {
    g_calls.push_back("installhook");
    g_installedWindow = window;
    return 1;
}
int SetHookStatus(int status) {
    // The argument becomes part of the entry, so that switching on ("SetHookStatus 1") and off
    // ("SetHookStatus 0") can be told apart in the log.
    g_calls.push_back("SetHookStatus " + std::to_string(status));
    return 1;
}
int RemoveHook() {
    g_calls.push_back("removehook");
    return 1;
}

constexpr char16_t kBesideExe[] = u"C:\\Program Files\\Quorvel\\hidGetKey.dll";

class HookLibrary : public agent_window_test::AgentWindowFixture {
  protected:
    // The tests compare the whole log, so a single entry left over from an earlier run would fail
    // them.
    void SetUp() override {
        AgentWindowFixture::SetUp();
        g_calls.clear();
        g_installedWindow = nullptr;
    }
};

TEST_F(HookLibrary, IsLoadedByItsFullPathWithTheSearchLimitedAndCalledInOrder) {
    // Must precede Start(): the library is looked up while the window starts, and one registered
    // later would be missed.
    platform::sim::registerLibrary(kBesideExe,
                                   {{"installhook", reinterpret_cast<void*>(&InstallHook)},
                                    {"SetHookStatus", reinterpret_cast<void*>(&SetHookStatus)},
                                    {"removehook", reinterpret_cast<void*>(&RemoveHook)}});
    Start();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"installhook", "SetHookStatus 1"}));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_installedWindow),
              static_cast<std::uintptr_t>(Hwnd()));
    const auto loads = platform::sim::libraryLoads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].path, kBesideExe);
    EXPECT_TRUE(loads[0].ex);
    // These flags confine the search for the library's own dependencies to its directory and
    // System32, which leaves out the current directory and PATH.
    EXPECT_EQ(loads[0].searchFlags,
              platform::kLoadLibrarySearchDllLoadDir | platform::kLoadLibrarySearchSystem32);
    EXPECT_TRUE(window->m_hookLibrary.Loaded());

    window->DestroyWindow();
    // The log still holds the calls of the start. The hook is switched off before it is removed.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"installhook", "SetHookStatus 1",
                                                 "SetHookStatus 0", "removehook"}));
    EXPECT_FALSE(window->m_hookLibrary.Loaded());
}

// Windows removes a low-level hook silently; the agent hooks anew where it
// needs the hook or where Windows is known to drop it.
TEST_F(HookLibrary, IsHookedAnewAtARecordingAfterAnUnlockAndAfterAResume) {
    platform::sim::registerLibrary(kBesideExe,
                                   {{"installhook", reinterpret_cast<void*>(&InstallHook)},
                                    {"SetHookStatus", reinterpret_cast<void*>(&SetHookStatus)},
                                    {"removehook", reinterpret_cast<void*>(&RemoveHook)}});
    Start();
    struct Case {
        const char* name;
        std::function<void()> happen;
        bool hooksAnew;
    };
    const Case cases[] = {
        {"MR", [&] { Event(device::kEventRecordStart); }, true},
        {"recording started by the configuration program",
         [&] { platform::sendMessage(Hwnd(), agent::WM_SELECT_MODE, 4, 0); }, true},
        {"session unlocked",
         [&] {
             platform::sendMessage(Hwnd(), platform::msg::kWtsSessionChange,
                                   device::kWtsSessionUnlock, 1);
         },
         true},
        {"resumed",
         [&] {
             platform::sendMessage(Hwnd(), platform::msg::kPowerBroadcast,
                                   platform::msg::kPowerResumeAutomatic, 0);
         },
         true},
        {"session locked",
         [&] {
             platform::sendMessage(Hwnd(), platform::msg::kWtsSessionChange,
                                   device::kWtsSessionLock, 1);
         },
         false},
        {"recording ended", [&] { Event(device::kEventRecordEnd); }, false},
    };
    // The cases below send the session messages themselves, so they would pass without a
    // registration; Windows delivers them only to a registered window.
    EXPECT_TRUE(platform::sim::sessionNotificationRegistered(Hwnd()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        c.happen();
        // Hooking anew is installhook alone: no removehook before it and no second SetHookStatus.
        EXPECT_EQ(g_calls, c.hooksAnew ? std::vector<std::string>{"installhook"}
                                       : std::vector<std::string>{});
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_installedWindow),
                  static_cast<std::uintptr_t>(Hwnd()));
        // Ends a recording that the case has started, so that the next case begins with none
        // running. Whatever this adds to the log is cleared at the top of the loop.
        if (window->m_recording != 0) {
            Event(device::kEventRecordEnd);
        }
    }
}

TEST_F(HookLibrary, MissingPiecesAreNotCalled) {
    struct Case {
        const char* name;
        std::u16string path;
        bool withInstall;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        // Elsewhere than beside the executable: never found, nothing called.
        {"in another directory", u"C:\\Users\\me\\hidGetKey.dll", true, {}},
        {"without installhook",
         kBesideExe,
         false,
         {"SetHookStatus 1", "SetHookStatus 0", "removehook"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, void*> exports{
            {"SetHookStatus", reinterpret_cast<void*>(&SetHookStatus)},
            {"removehook", reinterpret_cast<void*>(&RemoveHook)}};
        if (c.withInstall) {
            exports["installhook"] = reinterpret_cast<void*>(&InstallHook);
        }
        platform::sim::registerLibrary(c.path, exports);
        Start();
        // The events of a missing library never come; the agent still runs.
        window->DestroyWindow();
        // Compared after DestroyWindow(), so the expected calls cover both start and end. Without
        // installhook the other exports are still called.
        EXPECT_EQ(g_calls, c.calls);
        // Gives the next case a new window and an empty log. The SetUp() after the last case is
        // matched by the TearDown() that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

}  // namespace
