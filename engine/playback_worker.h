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
// Lifetime: the worker is never stopped. It owns nothing that needs an
// orderly end (no window, no device, no open key), is idle in its message
// wait whenever no macro plays, and a job cut short by process exit only
// leaves a key event unsent, as the process's end would anyway; so it simply
// ends with the process. EndPlaybackWorker exists so that tests can join it.
#pragma once

#include <cstdint>

#include "engine/agent_state.h"
#include "platform/handle.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace engine {

// Thread messages: wParam = mode index, lParam = key index. A mode above 2 or
// a key above 5 is dropped without a notice.
inline constexpr std::uint32_t TM_PLAY_SLOT = platform::msg::kUser + 532;
inline constexpr std::uint32_t TM_HOLD_KEY = platform::msg::kUser + 533;

// Pause after every play of a repeated macro, and the typematic timing of a
// held key: 8 polls of 50 ms before the first repeat, then one every 40 ms.
inline constexpr std::uint32_t kRepeatPauseMs = 50;
inline constexpr std::uint32_t kHoldPollMs = 50;
inline constexpr std::uint32_t kHoldDelayRounds = 8;
inline constexpr std::uint32_t kTypematicMs = 40;

// Tells the configuration program that playing of a key's job begins
// (playing true) or has ended. Called on the worker thread. Given by the
// layer above so that the engine does not depend on the companions.
using MacroStateNotifier = void (*)(std::uint8_t key, bool playing);

// Initial stack commit of the thread; the reserve, not the commit, bounds
// the stack, and it holds the executor's 5440-byte macro copy.
inline constexpr std::size_t kWorkerStackCommit = 4096;

struct PlaybackWorkerThread {
    platform::UniqueHandle handle;  // closing it does not end the thread
    platform::ThreadId id = 0;
};

// Creates the worker on state and returns once its message queue exists, so
// that a message posted right after this returns is never lost. Sets
// state.workerThreadId. notifier may be null (no notices).
PlaybackWorkerThread StartPlaybackWorker(AgentState& state, MacroStateNotifier notifier);

// Posts WM_QUIT and waits for the thread to end: the job in progress, and
// those queued before, finish first. Tests only.
void EndPlaybackWorker(PlaybackWorkerThread& worker);

}  // namespace engine
