// A clock that moves only when a pacer waits, each wait overshooting by a
// set amount: schedules checked to the microsecond, without real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/pacer.h"

namespace engine_test {

struct FakeTime {
    engine::Pacer::Clock::time_point now{};
    std::chrono::microseconds overshoot{0};
    std::vector<std::uint32_t> waits;
};
inline FakeTime g_fake;

inline engine::Pacer::Clock::time_point FakeNow() {
    return g_fake.now;
}
inline void FakeSleep(std::uint32_t ms) {
    g_fake.waits.push_back(ms);
    g_fake.now += std::chrono::milliseconds(ms) + g_fake.overshoot;
}
inline engine::Pacer FakePacer() {
    return engine::Pacer{engine::Pacer::Hooks{&FakeNow, &FakeSleep}};
}

}  // namespace engine_test
