// The switches of the whole configuration and the lighting of one profile
// and mode, as the window's controls set them.
#pragma once

#include <cstdint>
#include <string>

#include "shipped/profile_formats/configuration.h"

namespace config_model {

// The fields of a mode's lighting a player chooses; the record's reserved
// words are kept as they are.
struct Lighting {
    bool effectOn = false;
    std::uint32_t kind = 0;
    std::uint32_t speedIndex = 6;  // 0..10
    std::uint32_t colour = 0xFF;   // 0x00BBGGRR
    bool screenSaverOnly = false;
};

Lighting LightingOf(const profile_formats::Configuration& c, std::uint32_t profile,
                    std::uint32_t mode);
// Speed is kept within 0..10 and the colour within 24 bits. Empty, or why
// it was refused.
std::string SetLighting(profile_formats::Configuration& c, std::uint32_t profile,
                        std::uint32_t mode, const Lighting& lighting);

void SetAgentEnabled(profile_formats::Configuration& c, bool enabled);
void SetOsdEnabled(profile_formats::Configuration& c, bool enabled);

}  // namespace config_model
