// The agent application on the simulation: one hidden window per session,
// a second instance that ends at once, and an end through WM_CLOSE.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_app.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using namespace std::chrono_literals;

platform::WindowHandle agentWindow() {
    return platform::findWindow(std::nullopt, agent::kAgentWindowTitle);
}

platform::WindowHandle waitForAgentWindow() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto window = agentWindow(); window != platform::WindowHandle::None) {
            return window;
        }
        std::this_thread::sleep_for(5ms);
    }
    return platform::WindowHandle::None;
}

// Runs an application's whole life on its own thread, as a process's main
// thread would.
class RunningAgent {
  public:
    RunningAgent() : exitCode_(std::async(std::launch::async, [this] { return app_.Execute(); })) {}
    ~RunningAgent() {
        if (exitCode_.valid() && exitCode_.wait_for(0s) != std::future_status::ready) {
            platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
            exitCode_.wait();
        }
    }
    RunningAgent(const RunningAgent&) = delete;
    RunningAgent& operator=(const RunningAgent&) = delete;

    std::future<int>& exitCode() { return exitCode_; }
    agent::CHalvoHidApp& app() { return app_; }

  private:
    agent::CHalvoHidApp app_;
    std::future<int> exitCode_;
};

class AgentProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
};

TEST_F(AgentProcessTest, RunsOneHiddenWindowUntilItIsClosed) {
    RunningAgent agent;
    const platform::WindowHandle window = waitForAgentWindow();
    ASSERT_NE(window, platform::WindowHandle::None);
    EXPECT_FALSE(platform::isWindowVisible(window));
    EXPECT_EQ(agent.exitCode().wait_for(100ms), std::future_status::timeout);

    // Nobody handles this message: the system's default answer comes back.
    EXPECT_EQ(platform::sendMessage(window, platform::msg::kUser + 500, 1, 2), 0);

    platform::postMessage(window, platform::msg::kClose, 0, 0);
    ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(agent.exitCode().get(), 0);
    EXPECT_FALSE(platform::isWindow(window));
    EXPECT_EQ(agentWindow(), platform::WindowHandle::None);
}

TEST_F(AgentProcessTest, SecondInstanceEndsAtOnceAndLeavesTheFirstAlone) {
    RunningAgent first;
    const platform::WindowHandle window = waitForAgentWindow();
    ASSERT_NE(window, platform::WindowHandle::None);

    agent::CHalvoHidApp second;
    std::future<int> secondExit = std::async(std::launch::async, [&] { return second.Execute(); });
    ASSERT_EQ(secondExit.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(secondExit.get(), 0);
    EXPECT_EQ(second.m_pDlg, nullptr);
    EXPECT_FALSE(second.m_hMutex);

    EXPECT_TRUE(platform::isWindow(window));
    EXPECT_EQ(agentWindow(), window);
    EXPECT_EQ(first.exitCode().wait_for(50ms), std::future_status::timeout);
}

TEST_F(AgentProcessTest, EndingReleasesTheSingleInstanceMutex) {
    {
        RunningAgent agent;
        ASSERT_NE(waitForAgentWindow(), platform::WindowHandle::None);
        platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
        ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
    }
    const platform::CreatedMutex again =
        platform::createNamedMutex(agent::kSingleInstanceMutexName);
    EXPECT_TRUE(again.handle);
    EXPECT_FALSE(again.alreadyExisted);
}

}  // namespace
