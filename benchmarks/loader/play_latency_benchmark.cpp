// From posting TM_PLAY_SLOT to the worker's first synthesised key event:
// each iteration posts one play and waits for its end notice; the latency
// of every play is kept and reported as median and p99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/agent_state.h"
#include "engine/playback_worker.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times one play at a time: the benchmark posts a play, takes the first key event's own time
// stamp, then blocks on this count until CountEnds raises it. The count is read before posting, so
// an end that arrives before the wait is not missed.
std::atomic<std::uint32_t> g_jobsEnded{0};

void CountEnds(std::uint8_t /*key*/, bool playing) {
    if (!playing) {
        g_jobsEnded.fetch_add(1);
        g_jobsEnded.notify_all();
    }
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void BM_PlaySlotToFirstKeyEvent(benchmark::State& state) {
    platform::sim::reset();
    auto agent = std::make_unique<engine::AgentState>();
    agent->WithKeySlots([](engine::KeySlotTable& table) {
        engine::KeySlot& slot = table.slots[0][0];
        slot.action = engine::ActionMacro;
        slot.playMode = engine::PlayRepeatCount;
        slot.repeatCount = 1;
        slot.postDelay = 0;
        slot.macro[0] = engine::MacroStep{'A', 0, 1};
        slot.macro[1] = engine::MacroStep{'A', 0, 0};
        slot.macro[2] = engine::MacroStep{0, 0, 0};
    });
    engine::PlaybackWorkerThread worker = engine::StartPlaybackWorker(*agent, &CountEnds);

    std::vector<double> latenciesUs;
    for (auto _ : state) {
        // Drops the previous play's events, so that the wait and front() below see this play's
        // first key.
        platform::sim::clearKeyEvents();
        const std::uint32_t ended = g_jobsEnded.load();
        const Clock::time_point posted = Clock::now();
        platform::postThreadMessage(worker.id, engine::TM_PLAY_SLOT, 0, 0);
        if (!platform::sim::waitForKeyEvents(1, std::chrono::seconds(5))) {
            state.SkipWithError("no key event");
            break;
        }
        const auto latency = platform::sim::keyEvents().front().time - posted;
        const double us = std::chrono::duration<double, std::micro>(latency).count();
        latenciesUs.push_back(us);
        // Manual time is in seconds: 250 us is passed as 0.00025. The wait for the play's end
        // stays out of it.
        state.SetIterationTime(us / 1e6);
        // Returns at once if the count has already moved on. Without this wait the next play could
        // be posted during this one's pause, which would then count as latency.
        g_jobsEnded.wait(ended);  // the play and its 50 ms pause are over
    }
    engine::EndPlaybackWorker(worker);
    if (!latenciesUs.empty()) {
        state.counters["median_us"] = Percentile(latenciesUs, 0.5);
        state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    }
}
BENCHMARK(BM_PlaySlotToFirstKeyEvent)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
