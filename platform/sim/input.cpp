// Synthesised key events (recorded, not delivered) and the keyboard layout.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "keyboard_layout_us.h"
#include "platform/input.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

// The mutex guards events, and added wakes the threads blocked in waitForKeyEvents whenever one is
// appended.
struct Recorder {
    std::mutex mutex;
    std::condition_variable added;
    std::vector<sim::KeyEvent> events;
};

Recorder& recorder() {
    static auto* instance = new Recorder;
    return *instance;
}

}  // namespace

}  // namespace platform::sim::detail

namespace platform {

namespace {

// Virtual keys above 0xFF give 0 without reaching the lookup, while scan codes are passed on
// whole. An unknown mapType also gives 0, the same answer as for a key without a translation.
std::uint32_t mapUs(std::uint32_t code, std::uint32_t mapType) {
    switch (mapType) {
        case kMapVkToVsc:
            return code > 0xFF ? 0 : sim::detail::usVirtualKeyToScan(code);
        case kMapVscToVk:
            return sim::detail::usScanToVirtualKey(code, false);
        case kMapVkToChar:
            return code > 0xFF ? 0 : sim::detail::usVirtualKeyToChar(code);
        case kMapVscToVkEx:
            return sim::detail::usScanToVirtualKey(code, true);
        default:
            return 0;
    }
}

}  // namespace

void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    sim::detail::Recorder& r = sim::detail::recorder();
    {
        const std::lock_guard lock(r.mutex);
        // The time is read under the mutex, so two threads cannot store their events in the
        // opposite order to their clock readings.
        r.events.push_back(sim::KeyEvent{vk, scan, flags, sim::detail::now(), kAgentInputTag});
    }
    // Waiters may want different counts, so all are woken and each checks its own.
    r.added.notify_all();
}

std::uint32_t mapVirtualKey(std::uint32_t code, std::uint32_t mapType) {
    return mapUs(code, mapType);
}

// The layout argument is ignored: every layout maps through the same US tables.
std::uint32_t mapVirtualKeyEx(std::uint32_t code, std::uint32_t mapType, KeyboardLayout) {
    return mapUs(code, mapType);
}

KeyboardLayout keyboardLayout(ThreadId) {
    return static_cast<KeyboardLayout>(sim::detail::kUsEnglishLayout);
}

}  // namespace platform

namespace platform::sim {

std::vector<KeyEvent> keyEvents() {
    detail::Recorder& r = detail::recorder();
    const std::lock_guard lock(r.mutex);
    return r.events;
}

std::size_t keyEventCount() {
    detail::Recorder& r = detail::recorder();
    const std::lock_guard lock(r.mutex);
    return r.events.size();
}

void clearKeyEvents() {
    detail::Recorder& r = detail::recorder();
    const std::lock_guard lock(r.mutex);
    r.events.clear();
}

bool waitForKeyEvents(std::size_t count, std::chrono::milliseconds timeout) {
    detail::Recorder& r = detail::recorder();
    std::unique_lock lock(r.mutex);
    // The count is tested before blocking, so one already reached returns true at once. The
    // timeout runs in real time, not on the simulated clock that stamps the events, and the count
    // is tested once more when it ends.
    return r.added.wait_for(lock, timeout, [&] { return r.events.size() >= count; });
}

}  // namespace platform::sim

namespace platform::sim::detail {

// clearKeyEvents takes the recorder's mutex itself, so the caller must not hold it.
void resetInput() {
    clearKeyEvents();
}

}  // namespace platform::sim::detail
