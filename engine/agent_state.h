// The process-wide state of the agent: the stored records of the current
// profile, the current mode and profile, and the playback flags.
//
// Threads: the agent window's thread does everything except playback; the
// playback worker plays macros and holds keys. The window thread is the only
// writer of the key slots and the config; the worker only reads key slots,
// and only through CopyMacro and ReadSlotSettings. Those and every writer of
// the key slots take slotsMutex_ for the length of one copy, so a play never
// starts from a table that is half old and half new.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/macro_step.h"
#include "platform/types.h"

namespace engine {

// The scalars of a slot that playback reads besides the macro.
struct SlotSettings {
    std::uint8_t keyIndex = 0;
    std::uint8_t action = ActionNone;
    std::uint8_t playMode = PlayOnce;
    std::uint8_t firstVk = 0;  // vk of step 0: the key an ActionHoldKey holds
    std::uint16_t repeatCount = 0;
    std::uint16_t postDelay = 0;
};

class AgentState {
  public:
    AgentState() = default;
    AgentState(const AgentState&) = delete;
    AgentState& operator=(const AgentState&) = delete;

    // --- Playback flags: set by the window thread, polled and cleared by the
    // worker (and the other way round where a loop ends). Indexed by key.
    std::array<std::atomic<std::uint32_t>, kKeysPerMode> toggleActive{};
    std::array<std::atomic<std::uint32_t>, kKeysPerMode> keyHeld{};
    std::atomic<std::uint32_t> stopRepeat{0};
    std::atomic<std::uint8_t> releaseHeldKey{0};
    // Hand-over of key holds: the window thread counts every TM_HOLD_KEY it
    // posts, the worker every one it takes. A hold whose number is below
    // holdsPosted has a successor waiting and ends at its next poll, so one
    // held key never repeats on while another is pressed, whether or not the
    // worker saw the short pulse of releaseHeldKey.
    std::atomic<std::uint32_t> holdsPosted{0};
    std::atomic<std::uint32_t> holdsTaken{0};
    // Set when the agent stops the worker: jobs still queued are dropped.
    std::atomic<std::uint32_t> workerEnding{0};

    // --- Window thread only.
    // Aligned so that its text fields, at even offsets, are aligned for
    // char16_t: a packed record alone would sit at any byte after the flags.
    alignas(8) ConfigBlock config{};
    std::uint32_t recordMode = 0;  // index it through SlotAt, which checks it
    platform::ThreadId workerThreadId = 0;

    // --- Current mode (0..2) and profile (0..99); read by both threads.
    // A value out of range is refused and the previous one stays, as when
    // a stored value cannot be read at all; so the getters are always valid.
    std::uint32_t CurrentMode() const noexcept { return currentMode_.load(); }
    bool SetCurrentMode(std::uint32_t mode) noexcept;
    std::uint32_t CurrentProfile() const noexcept { return currentProfile_.load(); }
    bool SetCurrentProfile(std::uint32_t profile) noexcept;

    // --- Key slots, any thread. False / nullopt when mode or key is out of
    // range; out is then unchanged.
    bool CopyMacro(std::uint32_t mode, std::uint32_t key, MacroSteps& out) const;
    std::optional<SlotSettings> ReadSlotSettings(std::uint32_t mode, std::uint32_t key) const;
    void CopyKeySlots(KeySlotTable& out) const;

    // --- Key slots, window thread: the writers.
    void ReplaceKeySlots(const KeySlotTable& table);
    // Runs fn(KeySlotTable&) under the lock, for changes in place (loading
    // over the table, recording into one slot). Keep fn short: a play that
    // is about to start waits for it.
    template <class Fn>
    decltype(auto) WithKeySlots(Fn&& fn) {
        const std::lock_guard lock(slotsMutex_);
        return std::forward<Fn>(fn)(keySlots_);
    }
    // Runs fn(const KeySlotTable&) under the lock.
    template <class Fn>
    decltype(auto) ReadKeySlots(Fn&& fn) const {
        const std::lock_guard lock(slotsMutex_);
        return std::forward<Fn>(fn)(static_cast<const KeySlotTable&>(keySlots_));
    }

  private:
    std::atomic<std::uint32_t> currentMode_{0};
    std::atomic<std::uint32_t> currentProfile_{0};
    mutable std::mutex slotsMutex_;
    KeySlotTable keySlots_{};
};

// The one state of the process; zero at start.
AgentState& TheAgentState() noexcept;

}  // namespace engine
