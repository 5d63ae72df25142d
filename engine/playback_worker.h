// The playback worker: the thread that repeats macros and holds keys away
// from the agent window's thread, so that device events and control messages
// keep flowing while a macro repeats.
//
// Threads: StartPlaybackWorker runs on the window thread at start-up; the
// dispatcher posts TM_PLAY_SLOT and TM_HOLD_KEY from the window thread; every
// handler below runs on the worker thread, one message at a time, each to its
// end, in posting order. The loops end on the AgentState flags that the
// window thread sets (stopRepeat, releaseHeldKey, toggleActive, keyHeld).
//
// Lifetime: the agent stops the worker when its window is destroyed
// (StopPlaybackWorker): the running job is told to end and the worker to
// quit, with a bounded wait; a play in progress stops between two steps or
// within Pacer::kAbandonCheckMs of a pause. Should the worker still outlast
// the wait (a thread not scheduled), it is left to the process's end: what
// it can still touch, AgentState and the record of keys down, is never
// destroyed, and it can press no key once key synthesis has ended.
#pragma once

#include <cstdint>

#include "engine/agent_state.h"
#include "engine/typematic.h"
#include "platform/handle.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace engine {

// Thread messages: wParam = mode index, lParam = key index. A mode above 2 or
// a key above 5 is dropped without a notice.
inline constexpr std::uint32_t TM_PLAY_SLOT = platform::msg::kUser + 532;
inline constexpr std::uint32_t TM_HOLD_KEY = platform::msg::kUser + 533;

// Pause after every play of a repeated macro (the timing of a held key is
// in typematic.h).
inline constexpr std::uint32_t kRepeatPauseMs = 50;

// Tells the configuration program that playing of a key's job begins
// (playing true) or has ended. Called on the worker thread. Given by the
// layer above so that the engine does not depend on the companions.
using MacroStateNotifier = void (*)(std::uint8_t key, bool playing);

// Initial stack commit of the thread; the reserve, not the commit, bounds
// the stack, and it holds the executor's 5440-byte macro copy.
inline constexpr std::size_t kWorkerStackCommit = 4096;

inline constexpr std::uint32_t kWorkerStartTimeoutMs = 5000;

struct PlaybackWorkerThread {
    platform::UniqueHandle handle;  // closing it does not end the thread
    platform::ThreadId id = 0;
};

// Creates the worker on state and returns once its message queue exists (or
// after kWorkerStartTimeoutMs), so that a message posted right after this
// returns is never lost. Sets state.workerThreadId. notifier may be null (no
// notices). When the thread or its start signal cannot be created: an empty
// handle and workerThreadId 0, so that every job posted is refused.
PlaybackWorkerThread StartPlaybackWorker(AgentState& state, MacroStateNotifier notifier);

// Posts WM_QUIT and waits for the thread to end: the job in progress, and
// those queued before, finish first. Tests only.
void EndPlaybackWorker(PlaybackWorkerThread& worker);

// Window thread, at the agent's end: ends every repetition and hold (their
// keys are released by the worker as a hold ends), drops the jobs queued
// behind the running one, posts WM_QUIT to the worker state.workerThreadId
// and waits for thread up to timeoutMs. True when the worker has ended.
bool StopPlaybackWorker(AgentState& state, platform::Handle thread, std::uint32_t timeoutMs);

}  // namespace engine
