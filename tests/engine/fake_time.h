// A clock that moves only when a pacer waits or yields: each timer wait
// wakes late by the next of a scripted list of lateness, then by a set
// overshoot; each yield takes a set step. Schedules and the time spent
// yielding are checked to the microsecond, without real time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/pacer.h"
#include "engine/wake_lateness.h"

namespace engine_test {

struct FakeTime {
    engine::Pacer::Clock::time_point now{};
    std::chrono::microseconds overshoot{0};
    std::vector<std::chrono::microseconds> lateness;  // of the first waits, in turn
    std::chrono::microseconds yieldStep{10};
    std::vector<std::chrono::microseconds> waits;
    std::chrono::microseconds yielded{0};
    engine::WakeLateness learned;
};
inline FakeTime g_fake;

inline engine::Pacer::Clock::time_point FakeNow() {
    return g_fake.now;
}
inline void FakeTimerWait(std::chrono::microseconds span) {
    const std::size_t wait = g_fake.waits.size();
    g_fake.waits.push_back(span);
    g_fake.now += span + (wait < g_fake.lateness.size() ? g_fake.lateness[wait] : g_fake.overshoot);
}
inline void FakeYield() {
    g_fake.now += g_fake.yieldStep;
    g_fake.yielded += g_fake.yieldStep;
}
inline constexpr engine::Pacer::Hooks kFakeHooks{&FakeNow, &FakeTimerWait, &FakeYield};
inline engine::Pacer FakePacer() {
    return engine::Pacer{kFakeHooks, g_fake.learned};
}

}  // namespace engine_test
