// D73Hid.exe seen from another process: its one hidden window, the single
// instance, the way it ends, and its answer to messages it does not handle.
#include <gtest/gtest.h>

#include <chrono>

#include "agent_process.h"

namespace {

using namespace std::chrono_literals;
using agent_process::AgentProcess;

constexpr auto kStartTimeout = 15s;
constexpr auto kExitTimeout = 10s;

// Owns the agent of one test. The tests wrap startAgent in ASSERT_NO_FATAL_FAILURE because a
// failed assertion inside it returns from startAgent alone; without the wrapper the test would go
// on with a null window_.
class AgentProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        // A stray agent would answer in place of the one under test.
        ASSERT_EQ(::FindWindowW(nullptr, agent_process::kWindowTitle.c_str()), nullptr)
            << "an agent is already running in this session";
    }

    // Starts an agent and waits for its window.
    void startAgent() {
        agent_ = AgentProcess::start();
        ASSERT_TRUE(agent_) << "cannot start D73Hid.exe beside the test";
        window_ = agent_->waitForWindow(kStartTimeout);
        ASSERT_NE(window_, nullptr)
            << "no agent window; the process " << (agent_->running() ? "still runs" : "has ended");
    }

    std::optional<AgentProcess> agent_;
    HWND window_ = nullptr;
};

TEST_F(AgentProcessTest, HasOneHiddenPopupWindowOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    EXPECT_FALSE(::IsWindowVisible(window_));
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window_, &owner);
    // The window was found by its title alone, so its owner is checked against the process that
    // was started.
    EXPECT_EQ(owner, agent_->id());

    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    EXPECT_NE(style & WS_POPUP, 0u);
    // One mask for three bits: any of them set makes the result nonzero.
    EXPECT_EQ(style & (WS_VISIBLE | WS_CAPTION | WS_CHILD), 0u);
    RECT rect{};
    ASSERT_TRUE(::GetWindowRect(window_, &rect));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 1);
    // The right and bottom edges lie just outside the window, so one pixel at (1, 1) has both at 2
    // and 2 - 1 gives the size.
    EXPECT_EQ(rect.right - rect.left, 1);
    EXPECT_EQ(rect.bottom - rect.top, 1);
    EXPECT_EQ(agent_process::countAgentWindows(), 1);
}

TEST_F(AgentProcessTest, SecondInstanceEndsAtOnceAndTheFirstKeepsItsWindow) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    // Started directly and not through startAgent, which would wait for a window and overwrite
    // window_, the handle that the checks below compare with.
    auto second = AgentProcess::start();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->waitForExit(kExitTimeout), std::optional<DWORD>(0));

    EXPECT_TRUE(agent_->running());
    // The same handle as before shows that the first window was kept, not closed and created
    // again.
    EXPECT_EQ(::FindWindowW(nullptr, agent_process::kWindowTitle.c_str()), window_);
    EXPECT_EQ(agent_process::countAgentWindows(), 1);
}

TEST_F(AgentProcessTest, MessagesNobodyHandlesAnswerZero) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    for (const UINT message : {UINT{WM_USER + 500}, UINT{WM_APP + 123}, UINT{WM_USER + 999}}) {
        // Starts as something other than zero, so a zero afterwards must have come from the agent.
        DWORD_PTR answer = 12345;
        // The return value tells whether there was an answer at all and is 0 on a timeout; the
        // answer itself arrives through the last argument.
        ASSERT_NE(::SendMessageTimeoutW(window_, message, 7, 9, SMTO_ABORTIFHUNG, 5000, &answer), 0)
            << "message " << message << " was not answered";
        EXPECT_EQ(answer, 0u) << "message " << message;
    }
    // The messages must also have no side effect: window and process are still there after all
    // three.
    EXPECT_TRUE(::IsWindow(window_));
    EXPECT_TRUE(agent_->running());
}

// A sent message goes to the window procedure while the sender waits; a posted one goes through
// the queue and the agent's message loop. Closing has to work both ways.
enum class Delivery { Sent, Posted };

class CloseEndsTheAgent : public AgentProcessTest, public testing::WithParamInterface<Delivery> {};

TEST_P(CloseEndsTheAgent, ProcessEndsCleanlyAndItsWindowIsGone) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    if (GetParam() == Delivery::Sent) {
        // Needed by the call but not checked: the exit code below decides.
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(window_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    } else {
        ASSERT_TRUE(::PostMessageW(window_, WM_CLOSE, 0, 0));
    }
    EXPECT_EQ(agent_->waitForExit(kExitTimeout), std::optional<DWORD>(0));
    EXPECT_FALSE(::IsWindow(window_));
    EXPECT_EQ(::FindWindowW(nullptr, agent_process::kWindowTitle.c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Delivery, CloseEndsTheAgent,
                         testing::Values(Delivery::Sent, Delivery::Posted),
                         [](const testing::TestParamInfo<Delivery>& param) {
                             // Gives the cases readable names in the test report in place of 0 and
                             // 1.
                             return param.param == Delivery::Sent ? "Sent" : "Posted";
                         });

// After a clean end the single-instance mutex is free: a new agent starts.
TEST_F(AgentProcessTest, StartsAgainAfterAnEnd) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    ASSERT_TRUE(::PostMessageW(window_, WM_CLOSE, 0, 0));
    ASSERT_EQ(agent_->waitForExit(kExitTimeout), std::optional<DWORD>(0));
    // Closes the handle of the ended process before a new one is started. The destructor finds it
    // no longer running and has nothing to end by force.
    agent_.reset();
    ASSERT_NO_FATAL_FAILURE(startAgent());
    EXPECT_EQ(agent_process::countAgentWindows(), 1);
}

}  // namespace
