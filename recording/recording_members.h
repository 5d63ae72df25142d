// The recording variables of the agent window: what an on-the-fly recording
// has captured so far and where it goes. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/macro_step.h"

namespace recording {

// The agent window inherits these, so they are its members.
struct RecordingMembers {
    std::int32_t m_recording = 0;             // nonzero while a recording runs
    std::int32_t m_recordKey = -1;            // target key index 0..5; -1 none yet
    std::int32_t m_modeBeforeRecording = -1;  // mode to restore at the end; -1 none
    // Allocated with the window, freed when it is destroyed; null afterwards,
    // when nothing more can be recorded.
    std::unique_ptr<engine::MacroSteps> m_recordBuffer = std::make_unique<engine::MacroSteps>();
    std::int32_t m_recordCount = 0;        // steps in m_recordBuffer
    std::int32_t m_lastRecordedKey = 0;    // wParam of the last appended hook event
    std::int32_t m_lastRecordedFlags = 0;  // lParam of the last appended hook event
    std::uint32_t m_lastRecordTick = 0;    // tick count of the last appended event
};

}  // namespace recording
