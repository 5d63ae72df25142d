// The end of the agent window: whatever plays is stopped, the worker ends,
// and no key that the agent pressed stays down in Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "engine/key_synthesis.h"
#include "platform/input.h"
#include "support/agent_window_fixture.h"
#include "support/key_transcript.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;

constexpr std::uint8_t kA = 0x41;
constexpr std::uint8_t kB = 0x42;
constexpr std::uint8_t kLeftCtrl = 0xA2;

struct RunningJob {
    const char* name;
    std::uint8_t action;
    std::uint8_t playMode;
    std::uint8_t vk;              // the key the job presses
    bool macroReleasesIt;         // false: the macro only presses it
    std::size_t eventsBeforeEnd;  // key events to wait for before the end
};

class NoKeyLeftDown : public agent_window_test::AgentWindowFixture,
                      public ::testing::WithParamInterface<RunningJob> {};

class NoKeyLeftDownEnd : public agent_window_test::AgentWindowFixture {};

TEST_P(NoKeyLeftDown, DestroyingTheWindowEndsTheJobAndReleasesItsKeys) {
    const RunningJob& job = GetParam();
    engine::KeySlot& slot = Slot(0, 0);
    slot.action = job.action;
    slot.playMode = job.playMode;
    slot.repeatCount = 1000;  // still counting when the window goes
    if (job.macroReleasesIt) {
        SetSteps(slot, {{job.vk, 0, engine::kKeyDown}, {job.vk, 0, engine::kKeyUp}});
    } else {
        SetSteps(slot, {{job.vk, 0, engine::kKeyDown}});
    }
    // A one-shot macro of G2 that leaves left Ctrl down as well.
    Slot(0, 1).action = engine::ActionMacro;
    SetSteps(Slot(0, 1), {{kLeftCtrl, 0, engine::kKeyDown}});
    Start();

    Event(device::kEventGKeyFirst + 1);
    Event(device::kEventGKeyFirst);  // and G1 stays held
    ASSERT_TRUE(platform::sim::waitForKeyEvents(job.eventsBeforeEnd + 1, 5s));

    window->DestroyWindow();
    EXPECT_FALSE(window->m_hWorkerThread) << "the worker has not ended";
    const std::size_t atEnd = platform::sim::keyEvents().size();
    std::this_thread::sleep_for(150ms);
    const auto events = platform::sim::keyEvents();
    EXPECT_EQ(events.size(), atEnd) << "keys sent after the window was gone:\n"
                                    << test_support::FormatKeyEvents(events);

    std::set<std::uint8_t> pressed;
    for (const KeyEvent& e : events) {
        pressed.insert(e.vk);
    }
    EXPECT_EQ(pressed, (std::set<std::uint8_t>{kLeftCtrl, job.vk}));
    EXPECT_TRUE(test_support::NoKeyLeftDown(events));
    for (const std::uint8_t vk : pressed) {
        EXPECT_FALSE(engine::AgentHoldsKey(vk));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, NoKeyLeftDown,
    ::testing::Values(RunningJob{"HeldKey", engine::ActionHoldKey, engine::PlayOnce, kA, true, 3},
                      RunningJob{"RepeatWhileHeldThatPressesOnly", engine::ActionMacro,
                                 engine::PlayWhileHeld, kB, false, 3},
                      RunningJob{"RepeatWhileHeld", engine::ActionMacro, engine::PlayWhileHeld, kB,
                                 true, 4},
                      RunningJob{"ToggledRepeatThatPressesOnly", engine::ActionMacro,
                                 engine::PlayToggle, kB, false, 2},
                      RunningJob{"CountedRepeatThatPressesOnly", engine::ActionMacro,
                                 engine::PlayRepeatCount, kB, false, 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace

namespace {

// A driver that holds an empty fetch and ignores its cancel keeps the reader
// inside it for good, and on the device's handle every later request would
// queue behind that fetch: the end treats the device as closed instead.
TEST_F(NoKeyLeftDownEnd, ADriverThatIgnoresTheCancelDoesNotHoldUpTheEnd) {
    Slot(0, 0).action = engine::ActionHoldKey;
    SetSteps(Slot(0, 0), {{kA, 0, engine::kKeyDown}});
    Start();
    Event(device::kEventGKeyFirst);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(1, 5s));
    standIn->setHoldEmptyFetch(true, /*ignoreCancel=*/true);
    ASSERT_TRUE(standIn->announceWithoutEvent());
    ASSERT_TRUE(standIn->waitForPendingFetch(5s));
    standIn->clearRequests();

    window->DestroyWindow();
    EXPECT_TRUE(standIn->commands().empty()) << "requests sent behind the held fetch";
    EXPECT_TRUE(test_support::NoKeyLeftDown(platform::sim::keyEvents()));

    // The reader is let out of its fetch; it touches its driver object on the
    // way out, which in the agent lives to the process's end: here too, never
    // destroyed (and still reachable, so no leak).
    static auto* const processLifetime = new std::unique_ptr<device::CUSBDriver>();
    *processLifetime = std::move(driver);
    standIn->setHoldEmptyFetch(false);
}

}  // namespace
