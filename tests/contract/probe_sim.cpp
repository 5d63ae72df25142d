// The probe on the simulation: key events come from the input recorder, and
// there is only one process.
#include "platform/input.h"
#include "platform/sim/sim_control.h"
#include "probe.h"

namespace contract {

struct KeyCapture::Impl {
    std::size_t start = 0;  // events recorded before the capture began
};

KeyCapture::KeyCapture() : impl_(std::make_unique<Impl>()) {
    impl_->start = platform::sim::keyEvents().size();
}

KeyCapture::~KeyCapture() = default;

std::vector<CapturedKey> KeyCapture::waitFor(std::size_t count, std::chrono::milliseconds timeout) {
    platform::sim::waitForKeyEvents(impl_->start + count, timeout);
    const auto events = platform::sim::keyEvents();
    std::vector<CapturedKey> seen;
    for (std::size_t i = impl_->start; i < events.size(); ++i) {
        const auto& event = events[i];
        seen.push_back(CapturedKey{event.vk, event.scan,
                                   (event.flags & platform::kKeyEventExtendedKey) != 0,
                                   (event.flags & platform::kKeyEventKeyUp) != 0, event.extraInfo});
    }
    return seen;
}

bool runningUnderWine() {
    return false;
}

void letTimePass(std::chrono::milliseconds time) {
    platform::sim::advanceTime(time);
}

void useCoarseTimers(bool on) {
    platform::sim::useCoarseTimers(on);
}

}  // namespace contract
