// Plays the macro of one key slot once. Runs on the calling thread (the
// agent window's for single plays, the playback worker's for repeats; both
// may play at once) and blocks it for the whole play.
#pragma once

#include <cstdint>

#include "engine/agent_state.h"
#include "engine/pacer.h"

namespace engine {

// Plays slot (mode, key) of the process-wide state: its steps up to the
// first vk 0, then the slot's postDelay. 1 when played; 0, with nothing
// sent, when key is above 5 or mode above 2.
std::int32_t PlayKeySlot(std::uint32_t key, std::uint32_t mode);

// The same on a given state.
std::int32_t PlayKeySlot(AgentState& state, std::uint32_t key, std::uint32_t mode);

// The same with the pauses on pacer's schedule, which the play continues:
// a series of plays sharing one pacer does not drift. Once the pacer is
// abandoned the play sends nothing more (keys it left down are released by
// EndKeySynthesis).
std::int32_t PlayKeySlot(AgentState& state, std::uint32_t key, std::uint32_t mode, Pacer& pacer);

}  // namespace engine
