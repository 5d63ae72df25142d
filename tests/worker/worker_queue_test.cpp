// The worker's thread queue on whichever backend is linked (under Wine the
// real PostThreadMessage, which fails until the thread has a queue): a
// message posted the moment the start returns is taken, out-of-range ones
// are dropped, WM_QUIT ends the thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/agent_state.h"
#include "engine/playback_worker.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using namespace std::chrono_literals;

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::pair<std::uint8_t, bool>> g_notices;

void RecordNotice(std::uint8_t key, bool playing) {
    {
        const std::lock_guard lock(g_mutex);
        g_notices.emplace_back(key, playing);
    }
    g_changed.notify_all();
}

std::vector<std::pair<std::uint8_t, bool>> WaitForNotices(std::size_t count) {
    std::unique_lock lock(g_mutex);
    g_changed.wait_for(lock, 10s, [count] { return g_notices.size() >= count; });
    return g_notices;
}

TEST(WorkerQueue, TakesMessagesPostedRightAfterTheStart) {
    auto state = std::make_unique<engine::AgentState>();
    state->WithKeySlots([](engine::KeySlotTable& table) {
        for (auto& mode : table.slots) {
            for (auto& slot : mode) {
                slot.action = engine::ActionMacro;
                slot.playMode = engine::PlayRepeatCount;
                slot.repeatCount = 0;  // notices only, no key events
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            const std::lock_guard lock(g_mutex);
            g_notices.clear();
        }
        engine::PlaybackWorkerThread worker = engine::StartPlaybackWorker(*state, &RecordNotice);
        ASSERT_TRUE(worker.handle);
        EXPECT_EQ(state->workerThreadId, worker.id);
        EXPECT_TRUE(platform::postThreadMessage(worker.id, engine::TM_PLAY_SLOT, 3, 0));
        EXPECT_TRUE(platform::postThreadMessage(worker.id, engine::TM_HOLD_KEY, 0, 6));
        EXPECT_TRUE(platform::postThreadMessage(worker.id, engine::TM_PLAY_SLOT, 2, 5));

        const auto notices = WaitForNotices(2);
        const std::vector<std::pair<std::uint8_t, bool>> expected{{5, true}, {5, false}};
        EXPECT_EQ(notices, expected);

        engine::EndPlaybackWorker(worker);
        EXPECT_FALSE(worker.handle);
    }
}

}  // namespace
