// The random source: a sequence a test sets, or a fixed default sequence.
#include <mutex>
#include <vector>

#include "platform/random.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

constexpr std::uint32_t kDefaultSeed = 0x9E3779B9u;

struct RandomSource {
    std::mutex mutex;
    std::vector<std::uint32_t> values;
    std::size_t next = 0;
    std::uint32_t state = kDefaultSeed;  // xorshift32 when no values are set
    bool fails = false;
};

RandomSource& source() {
    static auto* instance = new RandomSource;
    return *instance;
}

}  // namespace

void resetRandom() {
    RandomSource& s = source();
    const std::lock_guard lock(s.mutex);
    s.values.clear();
    s.next = 0;
    s.state = kDefaultSeed;
    s.fails = false;
}

}  // namespace platform::sim::detail

namespace platform {

bool secureRandom(std::uint32_t& value) {
    auto& s = sim::detail::source();
    const std::lock_guard lock(s.mutex);
    if (s.fails) {
        return false;
    }
    if (!s.values.empty()) {
        value = s.values[s.next];
        s.next = (s.next + 1) % s.values.size();
        return true;
    }
    // Deterministic, so that a failing test repeats; spread over the whole
    // range like the real source.
    s.state ^= s.state << 13;
    s.state ^= s.state >> 17;
    s.state ^= s.state << 5;
    value = s.state;
    return true;
}

}  // namespace platform

namespace platform::sim {

void setRandomValues(std::vector<std::uint32_t> values) {
    auto& s = detail::source();
    const std::lock_guard lock(s.mutex);
    s.values = std::move(values);
    s.next = 0;
}

void setRandomFails(bool fails) {
    auto& s = detail::source();
    const std::lock_guard lock(s.mutex);
    s.fails = fails;
}

}  // namespace platform::sim
