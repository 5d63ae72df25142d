// How close paced pauses land to the asked duration, in sequences of ten:
// mean and p99 of each gap's error, and the drift at the end of a sequence.
// The raw variant sleeps back to back without a schedule, for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/pacer.h"
#include "platform/threads.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPausesPerSequence = 10;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

template <class PauseFn>
void MeasurePauses(benchmark::State& state, PauseFn pause) {
    const auto asked = static_cast<std::uint32_t>(state.range(0));
    std::vector<double> errors;
    double drift = 0;
    for (auto _ : state) {
        engine::Pacer pacer;
        const Clock::time_point start = Clock::now();
        Clock::time_point previous = start;
        for (int i = 0; i < kPausesPerSequence; ++i) {
            pause(pacer, asked);
            const Clock::time_point now = Clock::now();
            errors.push_back(Ms(now - previous) - asked);
            previous = now;
        }
        drift += Ms(previous - start) - kPausesPerSequence * static_cast<double>(asked);
    }
    double sum = 0;
    std::vector<double> magnitudes;
    for (const double e : errors) {
        sum += e;
        magnitudes.push_back(std::abs(e));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    const auto p99 = magnitudes[std::min(magnitudes.size() - 1, magnitudes.size() * 99 / 100)];
    state.counters["mean_err_ms"] = sum / static_cast<double>(errors.size());
    state.counters["p99_abs_err_ms"] = p99;
    state.counters["drift_per_10_ms"] = drift / static_cast<double>(state.iterations());
}

void BM_PacedPauses(benchmark::State& state) {
    MeasurePauses(state, [](engine::Pacer& pacer, std::uint32_t ms) { pacer.Pause(ms); });
}
void BM_RawSleeps(benchmark::State& state) {
    MeasurePauses(state, [](engine::Pacer&, std::uint32_t ms) { platform::sleepMs(ms); });
}

BENCHMARK(BM_PacedPauses)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSleeps)->Arg(20)->Arg(50)->Arg(100)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
