// The lighting settings of one mode of a profile: a 28-byte stored record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/byte_image.h"

namespace engine {

#pragma pack(push, 1)
struct ModeLightRecord {
    std::uint32_t colour;           // 0x00BBGGRR
    std::uint32_t reserved1;        // stored and copied, not interpreted
    std::uint32_t reserved2;        // stored and copied, not interpreted
    std::uint32_t screenSaverOnly;  // non-zero: the effect runs only under the screen saver
    std::uint32_t effectOn;         // 1: an effect is configured
    std::uint32_t effectKind;
    std::uint32_t speedIndex;  // 0..10 into the speed table
};
#pragma pack(pop)

static_assert(sizeof(ModeLightRecord) == 28);
static_assert(offsetof(ModeLightRecord, colour) == 0);
static_assert(offsetof(ModeLightRecord, reserved1) == 4);
static_assert(offsetof(ModeLightRecord, reserved2) == 8);
static_assert(offsetof(ModeLightRecord, screenSaverOnly) == 12);
static_assert(offsetof(ModeLightRecord, effectOn) == 16);
static_assert(offsetof(ModeLightRecord, effectKind) == 20);
static_assert(offsetof(ModeLightRecord, speedIndex) == 24);

}  // namespace engine
