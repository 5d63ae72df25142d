// The playback worker: play modes, stop requests and held keys, timed on
// the recorded key events, with the notices a stand-in configuration
// program receives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "companions/companion_names.h"
#include "companions/config_program.h"
#include "engine/agent_state.h"
#include "engine/key_synthesis.h"
#include "engine/playback_worker.h"
#include "platform/input.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "support/key_transcript.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using companions::WM_CONFIG_MACRO_STATE;
using engine::TM_HOLD_KEY;
using engine::TM_PLAY_SLOT;

// Late side generous: a loaded two-core machine under a sanitizer delays the
// worker. Early by the pacer's catch-up of a late wake at most, and the
// rounding of the gap.
constexpr test_support::GapTolerance kTolerance{11ms, 60ms};
constexpr auto kTimeout = 10s;

struct Step {
    std::uint8_t vk;
    std::uint16_t value;
};
constexpr std::uint16_t kDown = 1;
constexpr std::uint16_t kUp = 0;
constexpr std::uint8_t kDelay = 255;

class PlaybackWorker : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        config = companion_standins::StartConfigProgram();
        worker = engine::StartPlaybackWorker(*state, &companions::NotifyMacroState);
        ASSERT_TRUE(worker.handle);
        ASSERT_EQ(state->workerThreadId, worker.id);
        // Set before the worker signals that it is ready.
        EXPECT_EQ(platform::sim::threadPriority(worker.id), platform::ThreadPriority::Highest);
    }
    void TearDown() override { engine::EndPlaybackWorker(worker); }

    void SetSlot(std::uint32_t mode, std::uint32_t key, std::uint8_t action, std::uint8_t playMode,
                 std::uint16_t repeatCount, std::uint16_t postDelay,
                 std::initializer_list<Step> steps) {
        SetSlot(mode, key, action, playMode, repeatCount, postDelay,
                std::vector<Step>(steps.begin(), steps.end()));
    }
    void SetSlot(std::uint32_t mode, std::uint32_t key, std::uint8_t action, std::uint8_t playMode,
                 std::uint16_t repeatCount, std::uint16_t postDelay,
                 const std::vector<Step>& steps) {
        state->WithKeySlots([&](engine::KeySlotTable& table) {
            engine::KeySlot& slot = table.slots[mode][key];
            slot.keyIndex = static_cast<std::uint8_t>(key);
            slot.action = action;
            slot.playMode = playMode;
            slot.repeatCount = repeatCount;
            slot.postDelay = postDelay;
            std::size_t i = 0;
            for (const Step& step : steps) {
                slot.macro[i++] = engine::MacroStep{step.vk, 0, step.value};
            }
            slot.macro[i] = engine::MacroStep{0, 0, 0};
        });
    }
    void SetMacro(std::uint32_t mode, std::uint32_t key, std::uint8_t playMode,
                  std::uint16_t repeatCount, std::uint16_t postDelay,
                  std::initializer_list<Step> steps) {
        SetSlot(mode, key, engine::ActionMacro, playMode, repeatCount, postDelay, steps);
    }

    void Post(std::uint32_t message, std::uint32_t mode, std::uint32_t key) {
        ASSERT_TRUE(platform::postThreadMessage(worker.id, message, mode, key));
    }
    // Waits for the end notice of the count-th job.
    bool WaitForJobs(std::size_t count) {
        return config->waitFor(WM_CONFIG_MACRO_STATE, 2 * count, kTimeout);
    }
    std::vector<companion_standins::ReceivedMessage> Notices() const {
        return config->received(WM_CONFIG_MACRO_STATE);
    }
    // One start and one end notice for key, around every key event. A notice
    // is posted, so its arrival may lag; the readiness query before it is
    // sent, and marks when the worker gave it.
    void ExpectNoticesAround(std::uint32_t key) {
        const auto notices = Notices();
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].wParam, key);
        EXPECT_EQ(notices[0].lParam, 1);
        EXPECT_EQ(notices[1].wParam, key);
        EXPECT_EQ(notices[1].lParam, 0);
        const auto queries = config->received(companions::WM_CONFIG_QUERY);
        ASSERT_EQ(queries.size(), 2u);
        for (const auto& event : platform::sim::keyEvents()) {
            EXPECT_LE(queries[0].time, event.time);
            EXPECT_GE(queries[1].time, event.time);
        }
    }

    std::unique_ptr<engine::AgentState> state = std::make_unique<engine::AgentState>();
    std::unique_ptr<companion_standins::StandinWindow> config;
    engine::PlaybackWorkerThread worker;
};

TEST_F(PlaybackWorker, CountedPlaysPauseBetweenAndNoticeOnce) {
    SetMacro(0, 2, engine::PlayRepeatCount, 3, 20, {{'A', kDown}, {'A', kUp}});
    Post(TM_PLAY_SLOT, 0, 2);
    ASSERT_TRUE(WaitForJobs(1));

    EXPECT_KEYS(platform::sim::keyEvents(), R"(
        a down
        a up
        +70ms a down
        a up
        +70ms a down
        a up
    )",
                kTolerance);
    ExpectNoticesAround(2);
}

TEST_F(PlaybackWorker, CountOfZeroPlaysNothingButNotices) {
    SetMacro(1, 4, engine::PlayRepeatCount, 0, 0, {{'A', kDown}, {'A', kUp}});
    Post(TM_PLAY_SLOT, 1, 4);
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_TRUE(platform::sim::keyEvents().empty());
    ExpectNoticesAround(4);
}

// Toggle and held play once even when their flag is already down, and keep
// playing while it is up until a stop request, which clears both flags.
TEST_F(PlaybackWorker, ToggleAndHeldPlayAtLeastOnceAndStopOnRequest) {
    struct Case {
        const char* what;
        std::uint8_t playMode;
        std::atomic<std::uint32_t>& flag;
    };
    const Case cases[] = {
        {"toggle", engine::PlayToggle, state->toggleActive[3]},
        {"held", engine::PlayWhileHeld, state->keyHeld[3]},
    };
    std::size_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMacro(0, 3, c.playMode, 1, 0, {{'B', kDown}, {'B', kUp}});

        platform::sim::clearKeyEvents();
        c.flag.store(0);
        Post(TM_PLAY_SLOT, 0, 3);
        ASSERT_TRUE(WaitForJobs(++jobs));
        EXPECT_KEYS(platform::sim::keyEvents(), "b down\nb up", kTolerance);

        platform::sim::clearKeyEvents();
        c.flag.store(1);
        Post(TM_PLAY_SLOT, 0, 3);
        ASSERT_TRUE(platform::sim::waitForKeyEvents(6, kTimeout));  // three plays
        state->stopRepeat.store(1);
        ASSERT_TRUE(WaitForJobs(++jobs));
        EXPECT_EQ(c.flag.load(), 0u);
        EXPECT_EQ(state->stopRepeat.load(), 0u);
        const auto events = platform::sim::keyEvents();
        ASSERT_GE(events.size(), 6u);
        for (std::size_t i = 2; i < events.size(); i += 2) {
            EXPECT_GE(events[i].time - events[i - 1].time, 45ms) << i;  // the pause between plays
        }
    }
}

// A repetition or hold whose plays leave a key down lets it go as it ends:
// after it nothing would. A key another thread pressed stays down.
TEST_F(PlaybackWorker, ARepetitionLetsGoOfWhatItsPlaysLeftDown) {
    struct Case {
        const char* what;
        std::uint8_t playMode;
        std::atomic<std::uint32_t>* flag;  // set while it repeats; null: counted
    };
    const Case cases[] = {
        {"counted", engine::PlayRepeatCount, nullptr},
        {"toggle", engine::PlayToggle, &state->toggleActive[2]},
        {"held", engine::PlayWhileHeld, &state->keyHeld[2]},
    };
    std::size_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::sim::clearKeyEvents();
        engine::SendKey('Q', true);  // a single play's, on this thread
        SetMacro(0, 2, c.playMode, 3, 0, {{'W', kDown}, {'A', kDown}, {'A', kUp}});
        if (c.flag != nullptr) {
            c.flag->store(1);
        }
        Post(TM_PLAY_SLOT, 0, 2);
        ASSERT_TRUE(platform::sim::waitForKeyEvents(1 + 6, kTimeout));  // two plays
        if (c.flag != nullptr) {
            c.flag->store(0);
        }
        ASSERT_TRUE(WaitForJobs(++jobs));
        EXPECT_FALSE(engine::AgentHoldsKey('W'));
        EXPECT_TRUE(engine::AgentHoldsKey('Q'));
        engine::SendKey('Q', false);
        EXPECT_TRUE(test_support::NoKeyLeftDown(platform::sim::keyEvents()));
    }
}

// At the agent's end a backlog of jobs is dropped, not played one by one
// past the bounded wait; the running job ends at its next check.
TEST_F(PlaybackWorker, StopDropsTheQueuedJobsAndEndsWithinItsWait) {
    SetMacro(0, 0, engine::PlayToggle, 1, 0, {{'A', kDown}, {'A', kUp}});
    SetMacro(0, 1, engine::PlayRepeatCount, 100, 0, {{'B', kDown}, {'B', kUp}});
    state->toggleActive[0].store(1);
    Post(TM_PLAY_SLOT, 0, 0);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(2, kTimeout));
    for (int i = 0; i < 40; ++i) {
        Post(TM_PLAY_SLOT, 0, 1);
    }
    EXPECT_TRUE(engine::StopPlaybackWorker(*state, worker.handle.get(), 2000));
    for (const auto& event : platform::sim::keyEvents()) {
        EXPECT_EQ(event.vk, 'A') << "a queued job played";
    }
}

// At the agent's end the worker's queue may be at its quota, full of jobs
// posted while a long macro played; the WM_QUIT is then refused, and the
// worker must end all the same.
TEST_F(PlaybackWorker, StopEndsTheWorkerWhoseQueueIsFull) {
    SetMacro(0, 0, engine::PlayRepeatCount, 1, 0, {{'A', kDown}, {kDelay, 60000}, {'A', kUp}});
    Post(TM_PLAY_SLOT, 0, 0);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(1, kTimeout));
    std::size_t posted = 0;
    while (platform::postThreadMessage(worker.id, TM_PLAY_SLOT, 0, 1)) {
        ++posted;
    }
    ASSERT_GT(posted, 0u);
    EXPECT_FALSE(platform::postThreadMessage(worker.id, platform::msg::kQuit, 0, 0));

    EXPECT_TRUE(engine::StopPlaybackWorker(*state, worker.handle.get(), 2000));
    engine::EndKeySynthesis();
    engine::BeginKeySynthesis();
}

// Steps of a 30 s macro: B pressed for 50 ms, every 100 ms.
std::vector<Step> ManyShortSteps() {
    std::vector<Step> steps;
    for (int i = 0; i < 300; ++i) {
        steps.insert(steps.end(), {{'B', kDown}, {kDelay, 50}, {'B', kUp}, {kDelay, 50}});
    }
    return steps;
}

// At the agent's end a long play is cut short, inside a pause or between
// its steps, so that the worker ends within the agent's wait; what the play
// left down is released with the agent's other keys.
TEST_F(PlaybackWorker, StopCutsALongPlayShort) {
    struct Case {
        const char* what;
        std::uint16_t postDelay;
        std::vector<Step> steps;
        std::size_t stopAfter;  // key events
    };
    const Case cases[] = {
        {"a minute's delay step", 0, {{'A', kDown}, {kDelay, 60000}, {'A', kUp}}, 1},
        {"a minute's pause after the play", 60000, {{'A', kDown}, {'A', kUp}}, 2},
        {"many short steps", 0, ManyShortSteps(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::EndPlaybackWorker(worker);
        platform::sim::clearKeyEvents();
        state->workerEnding.store(0);
        engine::BeginKeySynthesis();
        worker = engine::StartPlaybackWorker(*state, nullptr);
        ASSERT_TRUE(worker.handle);
        SetSlot(0, 2, engine::ActionMacro, engine::PlayRepeatCount, 1, c.postDelay, c.steps);
        Post(TM_PLAY_SLOT, 0, 2);
        ASSERT_TRUE(platform::sim::waitForKeyEvents(c.stopAfter, kTimeout));

        EXPECT_TRUE(engine::StopPlaybackWorker(*state, worker.handle.get(), 2000));
        const std::size_t played = platform::sim::keyEvents().size();
        engine::EndKeySynthesis();

        const auto events = platform::sim::keyEvents();
        EXPECT_LT(played, 20u) << "the play went on";
        std::int32_t down[256] = {};
        for (const auto& event : events) {
            down[event.vk] += (event.flags & platform::kKeyEventKeyUp) != 0 ? -1 : 1;
        }
        for (int vk = 0; vk < 256; ++vk) {
            EXPECT_EQ(down[vk], 0) << test_support::KeyName(static_cast<std::uint8_t>(vk));
        }
    }
    engine::BeginKeySynthesis();
}

// The stop is taken after the play that runs when it comes, and the pause.
TEST_F(PlaybackWorker, StopDuringTheSecondOfFivePlaysEndsAfterIt) {
    SetMacro(0, 1, engine::PlayRepeatCount, 5, 0, {{'C', kDown}, {kDelay, 100}, {'C', kUp}});
    Post(TM_PLAY_SLOT, 0, 1);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(3, kTimeout));  // the second play began
    state->stopRepeat.store(1);
    ASSERT_TRUE(WaitForJobs(1));

    const auto events = platform::sim::keyEvents();
    EXPECT_KEYS(events, R"(
        c down
        +100ms c up
        +50ms c down
        +100ms c up
    )",
                kTolerance);
    EXPECT_EQ(state->stopRepeat.load(), 0u);
    ASSERT_EQ(events.size(), 4u);
    const auto ended = Notices().back().time;
    EXPECT_GE(ended - events.back().time, 45ms);
}

// A stop request left over from before ends the next loop after one play.
TEST_F(PlaybackWorker, StaleStopEndsTheNextLoopAfterOnePlay) {
    struct Case {
        const char* what;
        std::uint8_t playMode;
        std::atomic<std::uint32_t>* flag;
    };
    const Case cases[] = {
        {"counted", engine::PlayRepeatCount, nullptr},
        {"toggle", engine::PlayToggle, &state->toggleActive[0]},
        {"held", engine::PlayWhileHeld, &state->keyHeld[0]},
    };
    ASSERT_TRUE(state->SetCurrentMode(2));  // counted rounds play the current mode's slot
    std::size_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMacro(2, 0, c.playMode, 5, 0, {{'D', kDown}, {'D', kUp}});
        platform::sim::clearKeyEvents();
        if (c.flag != nullptr) {
            c.flag->store(1);
        }
        state->stopRepeat.store(1);
        Post(TM_PLAY_SLOT, 2, 0);
        ASSERT_TRUE(WaitForJobs(++jobs));
        EXPECT_KEYS(platform::sim::keyEvents(), "d down\nd up", kTolerance);
        EXPECT_EQ(state->stopRepeat.load(), 0u);
        if (c.flag != nullptr) {
            EXPECT_EQ(c.flag->load(), 0u);
        }
    }
}

// A counted series started in mode 0 plays its later rounds from the slot of
// the mode current by then, counted by the slot it started from.
TEST_F(PlaybackWorker, CountedSeriesFollowsAModeChange) {
    SetMacro(0, 5, engine::PlayRepeatCount, 3, 0, {{'A', kDown}, {'A', kUp}});
    SetMacro(1, 5, engine::PlayRepeatCount, 9, 0, {{'B', kDown}, {'B', kUp}});
    Post(TM_PLAY_SLOT, 0, 5);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(2, kTimeout));
    ASSERT_TRUE(state->SetCurrentMode(1));
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_KEYS(platform::sim::keyEvents(), R"(
        a down
        a up
        +50ms b down
        b up
        +50ms b down
        b up
    )",
                kTolerance);
}

TEST_F(PlaybackWorker, HoldReleasedEarlySendsNoRepeat) {
    SetSlot(0, 2, engine::ActionHoldKey, 0, 0, 0, {{'E', kDown}});
    Post(TM_HOLD_KEY, 0, 2);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(1, kTimeout));
    platform::sleepMs(120);
    const auto released = Clock::now();
    state->releaseHeldKey.store(1);
    ASSERT_TRUE(WaitForJobs(1));

    const auto events = platform::sim::keyEvents();
    EXPECT_KEYS(events, "e down\n+150ms e up", test_support::GapTolerance{35ms, 80ms});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_LE(events[1].time - released, 50ms + kTolerance.late);
    EXPECT_EQ(state->releaseHeldKey.load(), 1u);  // lowered only by the dispatcher
    ExpectNoticesAround(2);
}

TEST_F(PlaybackWorker, HoldRepeatsAfter440MsThenEvery40Ms) {
    SetSlot(1, 0, engine::ActionHoldKey, 0, 0, 0, {{'F', kDown}});
    Post(TM_HOLD_KEY, 1, 0);
    ASSERT_TRUE(platform::sim::waitForKeyEvents(1, kTimeout));
    const auto first = platform::sim::keyEvents().front().time;
    std::this_thread::sleep_until(first + 1000ms);
    const auto released = Clock::now();
    state->releaseHeldKey.store(1);
    ASSERT_TRUE(WaitForJobs(1));

    const auto events = platform::sim::keyEvents();
    ASSERT_GE(events.size(), 3u);
    const std::size_t repeats = events.size() - 2;
    // 440, 480, ... up to the release: 15 by 1000 ms when every wait is on
    // time, fewer when late. The release itself may come late, and a repeat
    // due then may be under way.
    EXPECT_GE(repeats, 10u);
    const auto dueBeforeRelease = static_cast<std::size_t>((released - first - 440ms) / 40ms) + 1;
    EXPECT_LE(repeats, dueBeforeRelease + 1);
    // Nine waits stand before the first repeat: their lateness adds up.
    EXPECT_GE(events[1].time - first, 435ms);
    EXPECT_LE(events[1].time - first, 440ms + 2 * kTolerance.late);
    for (std::size_t i = 2; i + 1 < events.size(); ++i) {
        EXPECT_GE(events[i].time - events[i - 1].time, 35ms) << i;
    }
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].flags & platform::kKeyEventKeyUp, 0u) << i;
        EXPECT_EQ(events[i].vk, 'F');
    }
    EXPECT_EQ(events.back().vk, 'F');
    EXPECT_NE(events.back().flags & platform::kKeyEventKeyUp, 0u);
    EXPECT_LE(events.back().time - released, 40ms + kTolerance.late);
}

// A slot whose first step is the end marker still holds "virtual key 0".
TEST_F(PlaybackWorker, HoldOfVirtualKeyZeroSendsDownAndUp) {
    SetSlot(0, 4, engine::ActionHoldKey, 0, 0, 0, {});
    state->releaseHeldKey.store(1);  // released before the worker got to it
    Post(TM_HOLD_KEY, 0, 4);
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_KEYS(platform::sim::keyEvents(), "vk0 down\nvk0 up", kTolerance);
    ExpectNoticesAround(4);
}

// Out-of-range messages and foreign messages are dropped without a notice;
// the job posted after them shows the worker got past them.
TEST_F(PlaybackWorker, MessagesOutOfRangeDoNothing) {
    SetMacro(0, 0, engine::PlayRepeatCount, 2, 0, {{'A', kDown}, {'A', kUp}});
    SetMacro(2, 5, engine::PlayRepeatCount, 2, 0, {{'A', kDown}, {'A', kUp}});
    SetSlot(0, 1, engine::ActionHoldKey, 0, 0, 0, {{'A', kDown}});
    state->releaseHeldKey.store(1);
    struct Case {
        std::uint32_t message;
        platform::WParam mode;
        platform::LParam key;
    };
    for (const Case c :
         {Case{TM_PLAY_SLOT, 0, 6}, Case{TM_PLAY_SLOT, 3, 0}, Case{TM_HOLD_KEY, 0, 6},
          Case{TM_HOLD_KEY, 3, 1}, Case{TM_PLAY_SLOT, 0, -1}, Case{TM_PLAY_SLOT, 0x100000000ull, 0},
          Case{TM_PLAY_SLOT - 1, 0, 0}, Case{TM_HOLD_KEY + 1, 0, 0}}) {
        ASSERT_TRUE(platform::postThreadMessage(worker.id, c.message, c.mode, c.key));
    }
    SetMacro(1, 1, engine::PlayRepeatCount, 0, 0, {{'A', kDown}});
    Post(TM_PLAY_SLOT, 1, 1);
    ASSERT_TRUE(WaitForJobs(1));
    EXPECT_TRUE(platform::sim::keyEvents().empty());
    ExpectNoticesAround(1);
}

// Without its start signal the worker cannot be known to take messages: it
// is not started at all, and nothing of it is left behind.
TEST(PlaybackWorkerStart, NoStartSignalStartsNoWorker) {
    platform::sim::reset();
    platform::sim::failSemaphoreCreation(true);
    const auto state = std::make_unique<engine::AgentState>();
    state->workerThreadId = 77;
    const std::size_t handles = platform::sim::openHandleCount();

    engine::PlaybackWorkerThread worker = engine::StartPlaybackWorker(*state, nullptr);

    EXPECT_FALSE(worker.handle);
    EXPECT_EQ(state->workerThreadId, 0u);
    EXPECT_EQ(platform::sim::openHandleCount(), handles);
    EXPECT_FALSE(platform::postThreadMessage(state->workerThreadId, TM_PLAY_SLOT, 0, 0));
    platform::sim::reset();
}

// A one-shot macro is the dispatcher's to play on its own thread, and a
// play mode no program writes plays nothing: the worker only notices them.
TEST_F(PlaybackWorker, PlaySlotOfAOneShotOrUnknownModePlaysNothing) {
    for (const std::uint8_t playMode : {std::uint8_t{engine::PlayOnce}, std::uint8_t{4},
                                        std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(int{playMode});
        platform::sim::clearKeyEvents();
        config->clear();
        SetMacro(0, 4, playMode, 3, 0, {{'A', kDown}, {'A', kUp}});
        Post(TM_PLAY_SLOT, 0, 4);
        ASSERT_TRUE(WaitForJobs(1));
        EXPECT_TRUE(platform::sim::keyEvents().empty());
        ExpectNoticesAround(4);
    }
}

// The count is read again before every round, so an edit made while the
// series runs (a reload of the profiles) shortens or lengthens it.
TEST_F(PlaybackWorker, RepeatCountIsReadAgainEveryRound) {
    struct Case {
        const char* name;
        std::uint16_t first;
        std::uint16_t changedTo;
        std::size_t plays;
    };
    std::size_t jobs = 0;
    for (const Case& c : {Case{"Shortened", 50, 3, 3}, Case{"Lengthened", 2, 4, 4}}) {
        SCOPED_TRACE(c.name);
        platform::sim::clearKeyEvents();
        // Each play holds its key for 100 ms, so the edit lands in the first.
        SetMacro(0, 2, engine::PlayRepeatCount, c.first, 0,
                 {{'A', kDown}, {kDelay, 100}, {'A', kUp}});
        Post(TM_PLAY_SLOT, 0, 2);
        ASSERT_TRUE(platform::sim::waitForKeyEvents(1, kTimeout));
        SetMacro(0, 2, engine::PlayRepeatCount, c.changedTo, 0,
                 {{'A', kDown}, {kDelay, 100}, {'A', kUp}});
        ASSERT_TRUE(WaitForJobs(++jobs));
        EXPECT_EQ(platform::sim::keyEvents().size(), 2 * c.plays);
    }
}

}  // namespace
