// One step of a recorded macro: a 4-byte stored record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/byte_image.h"

namespace engine {

inline constexpr std::size_t kMacroSteps = 1360;

// Meanings of MacroStep::vk besides a virtual-key code; 193..212 are
// shortcut codes (shortcut_code.h).
inline constexpr std::uint8_t kStepEnd = 0;
inline constexpr std::uint8_t kStepDelay = 255;
// Delay steps shorter than this play without any pause.
inline constexpr std::uint16_t kMinDelayMs = 20;
// For a key event: 1 presses, every other value releases.
inline constexpr std::uint16_t kKeyDown = 1;
inline constexpr std::uint16_t kKeyUp = 0;

#pragma pack(push, 1)
struct MacroStep {
    std::uint8_t vk;
    std::uint8_t reserved;  // stored and copied, not interpreted
    std::uint16_t value;    // key event: down or up; delay: milliseconds
};
#pragma pack(pop)

static_assert(sizeof(MacroStep) == 4);
static_assert(offsetof(MacroStep, vk) == 0);
static_assert(offsetof(MacroStep, reserved) == 1);
static_assert(offsetof(MacroStep, value) == 2);

// The whole macro of one key slot, as the executor copies it.
using MacroSteps = std::array<MacroStep, kMacroSteps>;
static_assert(sizeof(MacroSteps) == 5440);

}  // namespace engine
