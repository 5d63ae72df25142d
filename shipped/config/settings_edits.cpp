/*
 * Turns the stored lighting record of one profile and mode into the plain values a control shows
 * and back, and sets two switches of the whole configuration. Both directions apply the same
 * limits to speed and colour. Only the configuration in memory changes.
 */
#include "shipped/config/settings_edits.h"

#include <algorithm>

namespace config_model {

Lighting LightingOf(const profile_formats::Configuration& c, std::uint32_t profile,
                    std::uint32_t mode) {
    // Any valid index may be read, even of an unused profile, while SetLighting demands a used
    // one. A bad index yields Lighting's defaults.
    if (!engine::IsValidProfile(profile) || !engine::IsValidMode(mode)) {
        return {};
    }
    const engine::ModeLightRecord& r = c.config->profiles[profile].modeLights[mode];
    // A stored speed of 14 reads as 10.
    return {r.effectOn != 0, r.effectKind, std::min<std::uint32_t>(r.speedIndex, 10),
            r.colour & 0xFFFFFF, r.screenSaverOnly != 0};
}

std::string SetLighting(profile_formats::Configuration& c, std::uint32_t profile,
                        std::uint32_t mode, const Lighting& lighting) {
    if (profile >= engine::ClampedProfileCount(*c.config) || !engine::IsValidMode(mode)) {
        return "there is no such profile or mode";
    }
    engine::ModeLightRecord& r = c.config->profiles[profile].modeLights[mode];
    r.effectOn = lighting.effectOn ? 1 : 0;
    r.effectKind = lighting.kind;
    r.speedIndex = std::min<std::uint32_t>(lighting.speedIndex, 10);
    r.colour = lighting.colour & 0xFFFFFF;
    r.screenSaverOnly = lighting.screenSaverOnly ? 1 : 0;
    return {};
}

void SetAgentEnabled(profile_formats::Configuration& c, bool enabled) {
    // Stored in the opposite sense: enabled is 0.
    c.config->agentDisabled = enabled ? 0 : 1;
}

void SetOsdEnabled(profile_formats::Configuration& c, bool enabled) {
    c.config->osdEnabled = enabled ? 1 : 0;
}

}  // namespace config_model
