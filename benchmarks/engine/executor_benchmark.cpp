// A 1360-step macro of key events played into the input recorder: time
// per step, and heap allocations per play (counted by the global operator
// new of this program; the recorder's buffer is grown before measuring).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/agent_state.h"
#include "engine/executor.h"
#include "engine/macro_step.h"

#if __has_include("platform/sim/sim_control.h")
#include "platform/sim/sim_control.h"
#define D73_BENCH_SIM 1
#endif

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// GCC sees free() meet a pointer from operator new and warns of a
// mismatch; here operator new is malloc, so this is the matching pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

void ClearRecordedKeys() {
#ifdef D73_BENCH_SIM
    platform::sim::clearKeyEvents();
#endif
}

void BM_PlayKeySlot1360Steps(benchmark::State& state) {
    auto agent = std::make_unique<engine::AgentState>();
    agent->WithKeySlots([](engine::KeySlotTable& table) {
        engine::KeySlot& slot = table.slots[0][0];
        for (std::size_t i = 0; i < engine::kMacroSteps; ++i) {
            slot.macro[i] = engine::MacroStep{'A', 0, static_cast<std::uint16_t>(i % 2 == 0)};
        }
        slot.postDelay = 0;
    });
    engine::PlayKeySlot(*agent, 0, 0);  // the recorder grows to a play's size once
    ClearRecordedKeys();

    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocations.load();
        benchmark::DoNotOptimize(engine::PlayKeySlot(*agent, 0, 0));
        allocations += g_allocations.load() - before;
        state.PauseTiming();
        ClearRecordedKeys();
        state.ResumeTiming();
    }
    const auto plays = static_cast<double>(state.iterations());
    state.counters["allocs_per_play"] = static_cast<double>(allocations) / plays;
    state.counters["time_per_step"] =
        benchmark::Counter(plays * static_cast<double>(engine::kMacroSteps),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayKeySlot1360Steps)->Unit(benchmark::kMicrosecond);

}  // namespace
