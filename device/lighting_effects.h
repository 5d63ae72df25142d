// Carrying out the lighting record of the current profile and mode: which
// effect the keyboard runs, and the agent's 100 ms lighting timer that
// paces the colour cycle and watches for the screen saver.
//
// Everything here runs on the agent window's thread.
#pragma once

#include <cstdint>

#include "device/colour_cycle.h"
#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "engine/mode_light_record.h"
#include "platform/types.h"

namespace device {

// The index of CMD_SET_LIGHT_EFFECT for the effect the agent drives.
inline constexpr int LIGHT_EFFECT_COLOUR_CYCLE = 2;
inline constexpr std::uintptr_t kLightingTimerId = 0x10001;

// What the lighting uses of the agent window and the process.
struct LightingContext {
    const CUSBDriver& driver;
    platform::WindowHandle window;  // owns the lighting timer
    std::int32_t& lightCountdown;   // ticks left until the next colour-cycle step
    std::int32_t undimmed;          // 0: colour-cycle steps dimmed to 67%
    ColourCycleStep& lastStep;      // the last step sent
};

// The lighting record of (current profile, current mode).
engine::ModeLightRecord CurrentLightRecord(const engine::AgentState& state);

// Tells the keyboard which effect to run and starts or stops the lighting
// timer: it runs for a colour cycle, and for a screen-saver-only effect of
// kind 1 or 2, which stays off until the screen saver starts.
void ApplyLightingEffect(const LightingContext& lighting, const engine::ModeLightRecord& record);

// One tick of the lighting timer while the effect is not tied to the screen
// saver: counts down, and at zero sends the next colour-cycle step and
// starts the count again.
void CountDownColourCycle(const LightingContext& lighting, const engine::ModeLightRecord& record);

// One tick of the lighting timer. A screen-saver-only effect is sent when
// the screen saver starts and LIGHT_EFFECT_OFF when it ends, once each:
// screenSaverLit (0 or 1) remembers which was sent last. A tick whose
// screen-saver query fails does nothing.
void LightingTick(const LightingContext& lighting, const engine::ModeLightRecord& record,
                  std::uint8_t& screenSaverLit);

}  // namespace device
