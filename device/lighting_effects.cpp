#include "device/lighting_effects.h"

#include <optional>

#include "device/device_request.h"
#include "device/driver_requests.h"
#include "device/speed_table.h"
#include "engine/config_block.h"
#include "platform/desktop.h"
#include "platform/window.h"

namespace device {

namespace {

void StartTimer(const LightingContext& lighting) {
    platform::setTimer(lighting.window, kLightingTimerId, kLightingTickMs);
}

// Stopping a timer that does not run fails harmlessly.
void StopTimer(const LightingContext& lighting) {
    platform::killTimer(lighting.window, kLightingTimerId);
}

}  // namespace

engine::ModeLightRecord CurrentLightRecord(const engine::AgentState& state) {
    // Both indexes are kept in range by the state itself.
    const engine::ProfileRecord* profile = engine::ProfileAt(state.config, state.CurrentProfile());
    const std::uint32_t mode = state.CurrentMode();
    if (profile == nullptr || !engine::IsValidMode(mode)) {
        return {};
    }
    return profile->modeLights[mode];
}

void ApplyLightingEffect(const LightingContext& lighting, const engine::ModeLightRecord& record) {
    const CUSBDriver& driver = lighting.driver;
    if (record.effectOn != 1) {
        SendLightEffect(driver, LIGHT_EFFECT_OFF);
        StopTimer(lighting);
        return;
    }
    // Kinds are sent as stored; the request keeps their low 16 bits.
    const auto kind = static_cast<int>(record.effectKind);
    const bool screenSaverOnly = record.screenSaverOnly != 0;
    if (kind == LIGHT_EFFECT_COLOUR_CYCLE) {
        if (screenSaverOnly) {
            SendLightEffect(driver, LIGHT_EFFECT_OFF);
        } else {
            lighting.lightCountdown = ColourCycleTicks(record.speedIndex);
            SendLightEffect(driver, LIGHT_EFFECT_COLOUR_CYCLE);
        }
        StartTimer(lighting);
    } else if (kind == LIGHT_EFFECT_DEVICE) {
        if (screenSaverOnly) {
            SendLightEffect(driver, LIGHT_EFFECT_OFF);
            StartTimer(lighting);
        } else {
            StopTimer(lighting);
            SendLightEffect(driver, LIGHT_EFFECT_DEVICE);
        }
    } else {
        SendLightEffect(driver, kind);
        StopTimer(lighting);
    }
}

void CountDownColourCycle(const LightingContext& lighting, const engine::ModeLightRecord& record) {
    // Never below zero, so that no stored countdown can underflow.
    lighting.lightCountdown = lighting.lightCountdown > 0 ? lighting.lightCountdown - 1 : 0;
    if (lighting.lightCountdown > 0) {
        return;
    }
    RunColourCycleStep(lighting.driver, record, lighting.undimmed, lighting.lastStep);
    lighting.lightCountdown = ColourCycleTicks(record.speedIndex);
}

void LightingTick(const LightingContext& lighting, const engine::ModeLightRecord& record,
                  std::uint8_t& screenSaverLit) {
    if (record.screenSaverOnly == 0) {
        CountDownColourCycle(lighting, record);
        return;
    }
    const std::optional<bool> running = platform::screenSaverRunning();
    if (!running) {
        return;
    }
    // The colour cycle is what the user chose to see while the screen saver
    // runs, so it steps there on its usual countdown, the first step a full
    // period after the screen saver starts as after any apply.
    const bool colourCycle = record.effectKind == LIGHT_EFFECT_COLOUR_CYCLE;
    if (*running) {
        if (screenSaverLit == 0) {
            SendLightEffect(lighting.driver, static_cast<int>(record.effectKind));
            screenSaverLit = 1;
            if (colourCycle) {
                lighting.lightCountdown = ColourCycleTicks(record.speedIndex);
            }
        } else if (colourCycle) {
            CountDownColourCycle(lighting, record);
        }
    } else if (screenSaverLit != 0) {
        screenSaverLit = 0;
        SendLightEffect(lighting.driver, LIGHT_EFFECT_OFF);
    }
}

}  // namespace device
