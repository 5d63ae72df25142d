// A key held down by the agent with its own typematic repeat (a synthesised
// key-down does not repeat): down at once; up to 8 polls of 50 ms for a
// release, then a repeated key-down every 40 ms until released, then up.
// Every pause is on one pacer's schedule, so the first repeat comes 440 ms
// after the down and the repeats keep their 40 ms however late each wait
// wakes, instead of carrying every wait's lateness into all later ones.
#pragma once

#include <cstdint>

#include "engine/pacer.h"

namespace engine {

inline constexpr std::uint32_t kHoldPollMs = 50;
inline constexpr std::uint32_t kHoldDelayRounds = 8;
inline constexpr std::uint32_t kTypematicMs = 40;

// send(down) synthesises the key; released() is asked before every pause.
template <class Send, class Released>
void HoldWithTypematicRepeat(Pacer& pacer, Send send, Released released) {
    send(true);
    bool up = false;
    for (std::uint32_t round = 0; round < kHoldDelayRounds && !up; ++round) {
        up = released();
        if (!up) {
            pacer.Pause(kHoldPollMs);
        }
    }
    while (!up && !released()) {
        pacer.Pause(kTypematicMs);
        send(true);
    }
    send(false);
}

}  // namespace engine
