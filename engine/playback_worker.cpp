#include "engine/playback_worker.h"

#include <atomic>
#include <memory>

#include "engine/executor.h"
#include "engine/key_synthesis.h"
#include "engine/pacer.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace engine {

namespace {

// Shared by the starter and the thread, so that neither outlives it: the
// starter's wait is bounded and may end before the thread has run.
struct WorkerStart {
    AgentState* state = nullptr;
    MacroStateNotifier notifier = nullptr;
    platform::UniqueHandle queueReady;
};
using SharedStart = std::shared_ptr<WorkerStart>;

class Worker {
  public:
    Worker(AgentState& state, MacroStateNotifier notifier) : state_(state), notifier_(notifier) {}

    void Run(const platform::Message& message) {
        if (message.message != TM_PLAY_SLOT && message.message != TM_HOLD_KEY) {
            return;
        }
        // Counted before the checks: the dispatcher counted it when posting.
        const std::uint32_t holdNumber =
            message.message == TM_HOLD_KEY ? state_.holdsTaken.fetch_add(1) + 1 : 0;
        // The agent is ending: a backlog of jobs would each play at least
        // once and outlast the agent's bounded wait for this thread.
        if (state_.workerEnding.load() != 0) {
            return;
        }
        if (message.wParam >= kModes || message.lParam < 0 ||
            static_cast<std::uint64_t>(message.lParam) >= kKeysPerMode) {
            return;
        }
        const auto mode = static_cast<std::uint32_t>(message.wParam);
        const auto key = static_cast<std::uint32_t>(message.lParam);
        Notify(key, true);
        if (message.message == TM_PLAY_SLOT) {
            PlaySlot(mode, key);
        } else {
            HoldKey(mode, key, holdNumber);
        }
        // A repetition whose macro presses a key and never releases it would
        // otherwise leave that key down once it is stopped.
        ReleaseKeysPressedHere();
        Notify(key, false);
    }

  private:
    void Notify(std::uint32_t key, bool playing) const {
        if (notifier_ != nullptr) {
            notifier_(static_cast<std::uint8_t>(key & 0xFF), playing);
        }
    }

    // The plays of a series and the pauses between them share one
    // schedule: the series keeps its rhythm however late each wait wakes.
    void PlayAndPause(std::uint32_t key, std::uint32_t mode, Pacer& pacer) {
        PlayKeySlot(state_, key, mode, pacer);
        pacer.Pause(kRepeatPauseMs);
    }

    // A stop request is taken (and cleared) only between plays; the agent's
    // end (workerEnding) cuts a play short, between its steps or inside a
    // pause, so that the worker ends within the agent's bounded wait
    // whatever the macro's length.
    bool TakeStopRequest() { return state_.stopRepeat.exchange(0) != 0; }

    // Toggle and held: one play whatever the flag says by now, then more
    // while it stays set.
    void RepeatWhile(std::atomic<std::uint32_t>& flag, std::uint32_t key, std::uint32_t mode) {
        Pacer pacer{state_.workerEnding};
        PlayAndPause(key, mode, pacer);
        while (flag.load() != 0 && !pacer.Abandoned()) {
            if (TakeStopRequest()) {
                flag.store(0);
                return;
            }
            PlayAndPause(key, mode, pacer);
        }
    }

    // Counted by the slot it started from, re-read every round so an edit
    // takes effect; each round plays the slot of the mode current then.
    void RepeatCounted(std::uint32_t mode, std::uint32_t key) {
        Pacer pacer{state_.workerEnding};
        for (std::uint32_t round = 0;; ++round) {
            const auto settings = state_.ReadSlotSettings(mode, key);
            if (!settings || round >= settings->repeatCount || pacer.Abandoned()) {
                return;
            }
            PlayAndPause(key, state_.CurrentMode(), pacer);
            if (TakeStopRequest()) {
                return;
            }
        }
    }

    void PlaySlot(std::uint32_t mode, std::uint32_t key) {
        const auto settings = state_.ReadSlotSettings(mode, key);
        if (!settings) {
            return;
        }
        switch (settings->playMode) {
            case PlayToggle:
                RepeatWhile(state_.toggleActive[key], key, mode);
                break;
            case PlayWhileHeld:
                RepeatWhile(state_.keyHeld[key], key, mode);
                break;
            case PlayRepeatCount:
                RepeatCounted(mode, key);
                break;
            default:
                // PlayOnce is played by the dispatcher on its own thread.
                break;
        }
    }

    // Released, or a later hold has been handed over (the difference taken
    // as signed, so the counters may wrap).
    bool Released(std::uint32_t holdNumber) const {
        const auto waiting = static_cast<std::int32_t>(state_.holdsPosted.load() - holdNumber);
        return state_.releaseHeldKey.load() != 0 || waiting > 0;
    }

    // releaseHeldKey is left set: the dispatcher lowers it before a new hold.
    void HoldKey(std::uint32_t mode, std::uint32_t key, std::uint32_t holdNumber) {
        const auto settings = state_.ReadSlotSettings(mode, key);
        const std::uint8_t vk = settings ? settings->firstVk : 0;
        Pacer pacer{state_.workerEnding};
        HoldWithTypematicRepeat(
            pacer, [vk](bool down) { SendKey(vk, down); },
            [this, holdNumber] { return Released(holdNumber); });
    }

    AgentState& state_;
    MacroStateNotifier notifier_;
};

std::uint32_t PlaybackWorkerProc(void* parameter) {
    const SharedStart start = *std::unique_ptr<SharedStart>(static_cast<SharedStart*>(parameter));
    // Macro keys and their delays must not wait behind a game that keeps
    // every core busy; the worker sleeps in its waits between them.
    platform::setCurrentThreadPriority(platform::ThreadPriority::Highest);
    Worker worker(*start->state, start->notifier);
    // A thread's queue exists once it has called a message function; until
    // then PostThreadMessage fails.
    platform::Message message;
    const bool early = platform::peekMessage(message);
    platform::releaseSemaphore(start->queueReady.get());

    if (early) {
        worker.Run(message);
    }
    while (platform::getMessage(message) > 0) {
        worker.Run(message);
        // The WM_QUIT of the agent's end is refused while this queue is at
        // its quota of posted messages, which it is when a backlog of jobs
        // fills it: the worker then stops at the next one it takes.
        if (start->state->workerEnding.load() != 0) {
            break;
        }
    }
    return 0;
}

}  // namespace

PlaybackWorkerThread StartPlaybackWorker(AgentState& state, MacroStateNotifier notifier) {
    state.workerThreadId = 0;
    auto start = std::make_shared<WorkerStart>(
        WorkerStart{&state, notifier, platform::createSemaphore(0, 1)});
    if (!start->queueReady) {
        // Without the signal nothing would tell when posting to the worker
        // starts to work: no worker, and the jobs it would run are dropped.
        return {};
    }
    auto parameter = std::make_unique<SharedStart>(start);
    platform::CreatedThread created =
        platform::createThread(&PlaybackWorkerProc, parameter.get(), kWorkerStackCommit);
    if (!created.handle) {
        return {};
    }
    static_cast<void>(parameter.release());  // the thread owns it now
    platform::waitForSingleObject(start->queueReady.get(), kWorkerStartTimeoutMs);
    state.workerThreadId = created.id;
    return PlaybackWorkerThread{std::move(created.handle), created.id};
}

void EndPlaybackWorker(PlaybackWorkerThread& worker) {
    if (!worker.handle) {
        return;
    }
    platform::postThreadMessage(worker.id, platform::msg::kQuit, 0, 0);
    platform::waitForSingleObject(worker.handle.get(), platform::kInfinite);
    worker.handle.reset();
}

bool StopPlaybackWorker(AgentState& state, platform::Handle thread, std::uint32_t timeoutMs) {
    if (thread == platform::Handle::Null) {
        return true;
    }
    for (std::size_t key = 0; key < kKeysPerMode; ++key) {
        state.toggleActive[key].store(0);
        state.keyHeld[key].store(0);
    }
    state.workerEnding.store(1);
    state.stopRepeat.store(1);
    state.releaseHeldKey.store(1);
    platform::postThreadMessage(state.workerThreadId, platform::msg::kQuit, 0, 0);
    return platform::waitForSingleObject(thread, timeoutMs) == platform::WaitResult::Signaled;
}

}  // namespace engine
