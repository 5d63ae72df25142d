// Notices to the configuration program: a readiness query before each, the
// notice itself only when the answer is 8.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "companions/companion_names.h"
#include "companions/config_program.h"
#include "platform/sim/sim_control.h"
#include "platform/window.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace companions;
using namespace std::chrono_literals;

constexpr std::uint32_t kMarker = platform::msg::kUser + 3000;

// Posts a marker behind everything the agent may have posted and waits for
// it: whatever has not arrived by then was never posted.
void Drain(companion_standins::StandinWindow& window) {
    const std::size_t before = window.received(kMarker).size();
    ASSERT_TRUE(platform::postMessage(window.handle(), kMarker, 0, 0));
    ASSERT_TRUE(window.waitFor(kMarker, before + 1, 5s));
}

class ConfigProgram : public ::testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
};

// Every kind of notice, posted and sent.
void SendEveryNotice() {
    NotifyConfigProgram(WM_CONFIG_DEVICE_EVENT, 0xD2, 0);
    NotifyMacroState(2, true);
    NotifyMacroState(2, false);
    NotifyConfigProgram(WM_CONFIG_PROFILE_CHANGED, 4, 0);
    NotifyConfigProgram(WM_CONFIG_MACRO_RECORDED, 0, 0);
    NotifyConfigProgram(WM_CONFIG_DEVICE_PRESENCE, 1, kDevicePresenceTag);
    SendConfigProgress(30, 5);
}
constexpr std::size_t kNotices = 7;

TEST_F(ConfigProgram, NoticesArriveOnlyWhenTheAnswerIsEight) {
    struct Case {
        platform::LResult answer;
        bool delivered;
    };
    for (const Case c : {Case{8, true}, Case{0, false}, Case{9, false}, Case{-8, false}}) {
        SCOPED_TRACE(c.answer);
        const auto program = companion_standins::StartConfigProgram(c.answer);
        SendEveryNotice();
        Drain(*program);

        EXPECT_EQ(program->received(WM_CONFIG_QUERY).size(), kNotices);
        for (const auto& query : program->received(WM_CONFIG_QUERY)) {
            EXPECT_EQ(query.wParam, 0u);
            EXPECT_EQ(query.lParam, 0);
        }
        const std::size_t expected = c.delivered ? 1 : 0;
        EXPECT_EQ(program->received(WM_CONFIG_DEVICE_EVENT).size(), expected);
        EXPECT_EQ(program->received(WM_CONFIG_MACRO_STATE).size(), 2 * expected);
        EXPECT_EQ(program->received(WM_CONFIG_PROFILE_CHANGED).size(), expected);
        EXPECT_EQ(program->received(WM_CONFIG_MACRO_RECORDED).size(), expected);
        EXPECT_EQ(program->received(WM_CONFIG_DEVICE_PRESENCE).size(), expected);
        EXPECT_EQ(program->received(WM_CONFIG_PROGRESS).size(), expected);
    }
}

// Posted notices keep their order; the progress report, being sent, is
// handled as soon as it comes, so it is checked on its own.
TEST_F(ConfigProgram, NoticesCarryTheirParameters) {
    const auto program = companion_standins::StartConfigProgram();
    SendEveryNotice();
    Drain(*program);

    struct Expected {
        std::uint32_t message;
        platform::WParam wParam;
        platform::LParam lParam;
    };
    const Expected expected[] = {
        {WM_CONFIG_DEVICE_EVENT, 0xD2, 0}, {WM_CONFIG_MACRO_STATE, 2, 1},
        {WM_CONFIG_MACRO_STATE, 2, 0},     {WM_CONFIG_PROFILE_CHANGED, 4, 0},
        {WM_CONFIG_MACRO_RECORDED, 0, 0},  {WM_CONFIG_DEVICE_PRESENCE, 1, 8},
    };
    std::vector<companion_standins::ReceivedMessage> posted;
    for (const auto& m : program->received()) {
        if (m.message > WM_CONFIG_PROGRESS && m.message <= WM_CONFIG_DEVICE_PRESENCE) {
            posted.push_back(m);
        }
    }
    ASSERT_EQ(posted.size(), std::size(expected));
    for (std::size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i].message, expected[i].message);
        EXPECT_EQ(posted[i].wParam, expected[i].wParam);
        EXPECT_EQ(posted[i].lParam, expected[i].lParam);
    }
    const auto progress = program->received(WM_CONFIG_PROGRESS);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].wParam, 30u);
    EXPECT_EQ(progress[0].lParam, 5);
}

// A configuration program that is slow to handle a notice never holds the
// agent up: notices are posted, and the progress of a write is sent with a
// bound far below the handler's second. The program's handler waits for a
// gate that opens only once the call has returned; it gives up on the gate
// only if the caller waited for it.
TEST_F(ConfigProgram, ASlowHandlerHoldsNoCallerUp) {
    struct Case {
        const char* name;
        std::uint32_t message;
        void (*call)();
    };
    const Case cases[] = {
        {
            "DeviceEvent",
            WM_CONFIG_DEVICE_EVENT,
            [] { NotifyConfigProgram(WM_CONFIG_DEVICE_EVENT, 0xD2, 0); },
        },
        {
            "MacroState",
            WM_CONFIG_MACRO_STATE,
            [] { NotifyMacroState(2, true); },
        },
        {
            "ProfileChanged",
            WM_CONFIG_PROFILE_CHANGED,
            [] { NotifyConfigProgram(WM_CONFIG_PROFILE_CHANGED, 4, 0); },
        },
        {
            "Progress",
            WM_CONFIG_PROGRESS,
            [] { SendConfigProgress(30, 5); },
        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Gate {
            std::atomic<bool> open{false};
            std::atomic<bool> gaveUp{false};
        };
        const auto gate = std::make_shared<Gate>();
        const auto program = companion_standins::StartConfigProgram();
        program->setOnArrival(c.message, [gate] {
            const auto end = std::chrono::steady_clock::now() + 1s;
            while (!gate->open.load() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(1ms);
            }
            gate->gaveUp = !gate->open.load();
        });
        c.call();
        gate->open = true;
        ASSERT_TRUE(program->waitFor(c.message, 1, 5s));
        Drain(*program);
        EXPECT_FALSE(gate->gaveUp.load()) << "the caller waited for the handler";
    }
}

// Progress that a program answers in time has been handled when the call
// returns, so it is shown before the write goes on.
TEST_F(ConfigProgram, ProgressIsHandledBeforeTheCallReturns) {
    const auto program = companion_standins::StartConfigProgram();
    SendConfigProgress(40, 2);
    const auto progress = program->received(WM_CONFIG_PROGRESS);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].wParam, 40u);
    EXPECT_EQ(progress[0].lParam, 2);
}

// The window is looked up for every notice: one that comes up later is found.
TEST_F(ConfigProgram, WindowIsLookedUpAfreshEveryTime) {
    NotifyMacroState(1, true);  // nobody there: dropped
    const auto program = companion_standins::StartConfigProgram();
    NotifyMacroState(1, false);
    Drain(*program);
    const auto states = program->received(WM_CONFIG_MACRO_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].lParam, 0);
}

// A program whose thread is busy elsewhere gets no notice and does not hold
// the agent: a slow one is given up after the timeout (the query still
// reaches it once it is free again), a hung one at once, without the query.
TEST_F(ConfigProgram, BusyOrHungProgramIsNotReady) {
    constexpr std::uint32_t kBusy = platform::msg::kUser + 3001;
    struct Case {
        const char* what;
        std::chrono::milliseconds busyFor;  // simulated time since its last message
        std::size_t queriesSeen;
    };
    for (const Case c : {Case{"slow", 0ms, 1}, Case{"hung", 6s, 0}}) {
        SCOPED_TRACE(c.what);
        const auto program = companion_standins::StartConfigProgram();
        std::promise<void> busy;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        program->setOnArrival(kBusy, [&busy, released] {
            busy.set_value();
            released.wait();
        });
        ASSERT_TRUE(platform::postMessage(program->handle(), kBusy, 0, 0));
        ASSERT_EQ(busy.get_future().wait_for(5s), std::future_status::ready);
        platform::sim::advanceTime(c.busyFor);

        auto notice = std::async(std::launch::async,
                                 [] { NotifyConfigProgram(WM_CONFIG_DEVICE_EVENT, 1, 0); });
        const bool returned = notice.wait_for(30s) == std::future_status::ready;
        release.set_value();
        notice.get();
        EXPECT_TRUE(returned) << "the notice waited for the busy program";
        Drain(*program);
        EXPECT_EQ(program->received(WM_CONFIG_QUERY).size(), c.queriesSeen);
        EXPECT_TRUE(program->received(WM_CONFIG_DEVICE_EVENT).empty());
    }
}

}  // namespace
