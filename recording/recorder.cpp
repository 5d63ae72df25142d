#include "recording/recorder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "agent/settings.h"
#include "companions/companion_names.h"
#include "companions/config_program.h"
#include "device/device_request.h"
#include "device/driver_requests.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/key_synthesis.h"
#include "engine/text_field.h"
#include "platform/threads.h"
#include "recording/random_delay.h"

namespace recording {

namespace {

// What a recording reads of its target slot.
struct DelaySettings {
    std::uint8_t delayMode = engine::DelayRecorded;
    std::uint16_t fixedDelay = 0;
    std::uint16_t randomDelayMax = 0;
};

std::optional<DelaySettings> TargetDelaySettings(const engine::AgentState& state,
                                                 std::uint32_t mode, std::int32_t key) {
    if (key < 0) {
        return std::nullopt;
    }
    return state.ReadKeySlots(
        [&](const engine::KeySlotTable& table) -> std::optional<DelaySettings> {
            const engine::KeySlot* slot =
                engine::SlotAt(table, mode, static_cast<std::uint32_t>(key));
            if (slot == nullptr) {
                return std::nullopt;
            }
            return DelaySettings{slot->delayMode, slot->fixedDelay, slot->randomDelayMax};
        });
}

std::int32_t RecordLimit(std::uint8_t delayMode) {
    return delayMode == engine::DelayNone ? kRecordLimitNoDelay : kRecordLimitWithDelay;
}

// The delay step to put before a key step, if any: milliseconds.
std::optional<std::uint16_t> DelayBefore(const DelaySettings& settings, std::uint32_t elapsedMs) {
    switch (settings.delayMode) {
        case engine::DelayRecorded:
            if (elapsedMs == 0) {
                return std::nullopt;
            }
            return static_cast<std::uint16_t>(std::min(elapsedMs, kLongestRecordedDelayMs));
        case engine::DelayFixed:
            if (settings.fixedDelay == 0) {
                return std::nullopt;
            }
            return settings.fixedDelay;
        case engine::DelayRandom:
            if (settings.randomDelayMax == 0) {
                return std::nullopt;
            }
            // A failed draw still gives its step, of 0 ms; a draw of max+1
            // cannot pass 65535 + 1, which the cast folds to 0 as well.
            return static_cast<std::uint16_t>(RandomDelay(settings.randomDelayMax));
        default:
            return std::nullopt;
    }
}

void Append(RecordingMembers& window, std::uint8_t vk, std::uint16_t value) {
    (*window.m_recordBuffer)[static_cast<std::size_t>(window.m_recordCount)] =
        engine::MacroStep{vk, 0, value};
    ++window.m_recordCount;
}

// Ctrl+Break released: every held or toggled repetition ends when the
// worker next reads its flag; counted repetitions and holds run on.
void EmergencyStop(engine::AgentState& state) {
    for (std::uint32_t key = 0; key < engine::kKeysPerMode; ++key) {
        if (state.keyHeld[key].exchange(0) != 0) {
            companions::NotifyConfigProgram(companions::WM_CONFIG_MACRO_STATE, key, 0);
        }
        if (state.toggleActive[key].exchange(0) != 0) {
            companions::NotifyConfigProgram(companions::WM_CONFIG_MACRO_STATE, key, 0);
        }
    }
    // The player's way out of anything stuck: keys a single play left down
    // come up too. A repetition still in its last play lets go of its own
    // keys as it ends.
    engine::ReleaseKeysDown();
}

// Copies the capture over the target slot and stores the current profile's
// whole table, as the configuration program stores it.
void StoreRecording(const RecordingMembers& window, engine::AgentState& state) {
    const auto key = static_cast<std::uint32_t>(window.m_recordKey);
    state.WithKeySlots([&](engine::KeySlotTable& table) {
        if (engine::KeySlot* slot = engine::SlotAt(table, state.recordMode, key)) {
            slot->action = engine::ActionMacro;
            static_assert(sizeof(slot->macro) == sizeof(engine::MacroSteps));
            std::memcpy(slot->macro, window.m_recordBuffer->data(), sizeof(slot->macro));
        }
    });
    const auto table = std::make_unique<engine::KeySlotTable>();
    state.CopyKeySlots(*table);
    const engine::ProfileRecord& profile = *engine::ProfileAt(state.config, state.CurrentProfile());
    const engine::BoundedText valueName = engine::TextView(profile.slotValueName);
    agent::WriteKeySlotTable(valueName.view(), *table);
}

}  // namespace

void StartRecording(RecordingMembers& window, engine::AgentState& state,
                    const device::CUSBDriver& driver) {
    window.m_recording = 1;
    window.m_lastRecordedKey = 0;
    window.m_lastRecordedFlags = 0;
    window.m_recordKey = -1;
    window.m_modeBeforeRecording = static_cast<std::int32_t>(state.CurrentMode());
    state.recordMode = state.CurrentMode();
    if (window.m_recordBuffer) {
        window.m_recordBuffer->fill(engine::MacroStep{});
    }
    device::SendKeyModeOnce(driver, device::KEY_MODE_RECORD_START, kRecordStartPauseMs);
    window.m_recordCount = 0;
}

platform::LResult OnHookKeyEvent(RecordingMembers& window, engine::AgentState& state,
                                 const device::CUSBDriver& driver, platform::WParam vk,
                                 platform::LParam flags) {
    const bool release = (flags & kHookReleaseFlag) != 0;
    if (vk == kVkCancel && release) {
        EmergencyStop(state);
    }
    // Outside a recording nothing below can change: no window lookup for
    // every key typed in the session.
    if (window.m_recording == 0) {
        return 0;
    }
    if (companions::ConfigProgramWindow() != platform::WindowHandle::None) {
        return 0;
    }
    if (window.m_recordKey == -1) {
        // A key typed before a target was chosen cancels the recording.
        EndRecording(window, state, driver);
        return 0;
    }
    if (!window.m_recordBuffer) {
        return 0;
    }
    const auto settings = TargetDelaySettings(state, state.recordMode, window.m_recordKey);
    if (!settings || window.m_recordCount < 0 ||
        window.m_recordCount >= RecordLimit(settings->delayMode)) {
        return 0;
    }
    // Typematic repeats of a held key come as identical presses.
    const auto key = static_cast<std::int32_t>(vk);
    const auto keyFlags = static_cast<std::int32_t>(flags);
    if (key == window.m_lastRecordedKey && keyFlags == window.m_lastRecordedFlags) {
        return 0;
    }

    const std::uint32_t now = platform::tickCount();
    if (window.m_recordCount > 0) {
        // Unsigned: a wrap of the tick count still gives the time between.
        if (const auto delay = DelayBefore(*settings, now - window.m_lastRecordTick)) {
            Append(window, engine::kStepDelay, *delay);
        }
    }
    Append(window, static_cast<std::uint8_t>(vk & 0xFF),
           release ? engine::kKeyUp : engine::kKeyDown);
    window.m_lastRecordTick = now;

    agent::WriteRecordingProgress(*window.m_recordBuffer,
                                  static_cast<std::uint32_t>(window.m_recordKey), state.recordMode,
                                  static_cast<std::uint32_t>(window.m_recordCount));
    window.m_lastRecordedKey = key;
    window.m_lastRecordedFlags = keyFlags;
    return 1;
}

void EndRecording(RecordingMembers& window, engine::AgentState& state,
                  const device::CUSBDriver& driver) {
    if (window.m_recordKey != -1) {
        if (window.m_recordCount > 0 && window.m_recordBuffer) {
            StoreRecording(window, state);
            companions::NotifyConfigProgram(companions::WM_CONFIG_MACRO_RECORDED, 0, 0);
        }
        if (window.m_modeBeforeRecording != -1) {
            state.SetCurrentMode(static_cast<std::uint32_t>(window.m_modeBeforeRecording));
            device::SendMode(driver, static_cast<int>(state.CurrentMode()) + 1);
            platform::sleepMs(kModeRestorePauseMs);
            agent::WriteCurrentMode(state.CurrentMode());
        }
        window.m_recordKey = -1;
        window.m_modeBeforeRecording = -1;
    }
    window.m_recording = 0;
    for (int i = 0; i < 2; ++i) {
        device::SendKeyModeOnce(driver, device::KEY_MODE_RECORD_END, kRecordEndPauseMs);
    }
}

}  // namespace recording
