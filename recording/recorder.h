// On-the-fly recording: MR starts a recording, the next G-key picks the
// target key, the keys the hook library reports are captured with delay
// steps between them, and MR again stores the macro on the target key of
// the recording mode. The same hook events carry the emergency stop: the
// release of Ctrl+Break ends every held or toggled repetition.
//
// Window thread only; the pauses block it (50 ms at the start, 400 ms at
// the end plus 100 ms when a mode is restored).
#pragma once

#include <cstdint>

#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "platform/types.h"
#include "recording/hook_event.h"
#include "recording/recording_members.h"

namespace recording {

// Capacity of the buffer; one below it under every delay mode that can add a
// delay step, because one event may append two steps.
inline constexpr std::int32_t kRecordLimitNoDelay = 1360;
inline constexpr std::int32_t kRecordLimitWithDelay = 1359;
inline constexpr std::uint32_t kLongestRecordedDelayMs = 65535;

inline constexpr std::uint32_t kRecordStartPauseMs = 50;
inline constexpr std::uint32_t kRecordEndPauseMs = 200;
inline constexpr std::uint32_t kModeRestorePauseMs = 50;

// Starts (or starts over): nothing captured, no target, the mode to return
// to is the one current now.
void StartRecording(RecordingMembers& window, engine::AgentState& state,
                    const device::CUSBDriver& driver);

// The handler of WM_HOOK_KEY_EVENT: 1 when the event was appended to the
// recording, else 0.
platform::LResult OnHookKeyEvent(RecordingMembers& window, engine::AgentState& state,
                                 const device::CUSBDriver& driver, platform::WParam vk,
                                 platform::LParam flags);

// Stores what was captured (if anything, and if a target was chosen),
// returns to the mode of the start, and tells the keyboard the recording is
// over; the last also when no recording ran.
void EndRecording(RecordingMembers& window, engine::AgentState& state,
                  const device::CUSBDriver& driver);

}  // namespace recording
