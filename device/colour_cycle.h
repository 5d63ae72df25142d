// The colour-cycle effect, the one lighting effect the agent drives itself:
// every few seconds it sends the keyboard a step from the record's base
// colour towards a freshly drawn target colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/driver_requests.h"
#include "device/usb_driver.h"
#include "engine/mode_light_record.h"

namespace device {

// Bytes 0-2 base red, green, blue; 3-5 target red, green, blue (each
// channel 255 or 1 before dimming); 6-8 random values from 3 to 255 that
// the keyboard interprets.
using ColourCycleStep = std::array<std::uint8_t, kColourCycleStepBytes>;
inline constexpr std::size_t kTargetAt = 3;
inline constexpr std::size_t kRandomAt = 6;

// The last step this process sent; all zero at start. Window thread only.
ColourCycleStep& LastCycleStep() noexcept;

// Draws the next step for record and sends it (50 ms pause). A target equal
// to the one of lastStep is drawn again, so that every step changes
// colour. undimmed 0 scales the six colour values to 67%. lastStep becomes
// the step, also when the device is closed.
void RunColourCycleStep(const CUSBDriver& driver, const engine::ModeLightRecord& record,
                        std::int32_t undimmed, ColourCycleStep& lastStep);

}  // namespace device
