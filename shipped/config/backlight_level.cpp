/*
 * Turns a block of consecutive device event codes into a level counted from 0, and a level into
 * the line shown for it.
 */
#include "shipped/config/backlight_level.h"

#include "device/device_events.h"

namespace config_model {

std::optional<std::uint32_t> BacklightOfEvent(std::uint32_t code) {
    if (code >= device::kEventBacklight0 &&
        code < device::kEventBacklight0 + device::kBacklightLevels) {
        return code - device::kEventBacklight0;
    }
    return std::nullopt;
}

std::u16string BacklightText(std::optional<std::uint32_t> level, bool keyboardAttached) {
    if (!keyboardAttached || !level || *level >= device::kBacklightLevels) {
        return u"Backlight: not known";
    }
    // Each number is a single character, so this holds for at most ten levels.
    return u"Backlight: level " + std::u16string(1, static_cast<char16_t>(u'0' + *level)) +
           u" of " + std::u16string(1, static_cast<char16_t>(u'0' + device::kBacklightLevels - 1));
}

}  // namespace config_model
