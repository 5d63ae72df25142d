// Names of the stored enumerations (KeyAction, PlayMode, DelayMode, the
// lighting effect kind) in the file. A stored value without a name is
// written as its number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/key_slot.h"

namespace profile_formats {

struct ValueName {
    std::uint8_t value;
    std::string_view name;
};

inline constexpr ValueName kActionNames[] = {
    {engine::ActionNone, "none"},
    {engine::ActionMacro, "macro"},
    {engine::ActionLaunch, "launch"},
    {engine::ActionHoldKey, "hold_key"},
};
inline constexpr ValueName kPlayModeNames[] = {
    {engine::PlayOnce, "once"},
    {engine::PlayRepeatCount, "repeat_count"},
    {engine::PlayWhileHeld, "while_held"},
    {engine::PlayToggle, "toggle"},
};
inline constexpr ValueName kDelayModeNames[] = {
    {engine::DelayRecorded, "recorded"},
    {engine::DelayNone, "none"},
    {engine::DelayFixed, "fixed"},
    {engine::DelayRandom, "random"},
};

inline constexpr ValueName kEffectKindNames[] = {
    {0, "off"},
    {1, "device"},
    {2, "colour_cycle"},
};

// How the file names the modes and the G-keys: "M1".."M3", "G1".."G6".
inline std::string ModeLabel(std::uint32_t mode) {
    return "M" + std::to_string(mode + 1);
}
inline std::string GKeyLabel(std::uint32_t key) {
    return "G" + std::to_string(key + 1);
}

}  // namespace profile_formats
