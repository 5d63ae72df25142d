#include "device/colour_cycle.h"

#include <algorithm>
#include <span>

#include "device/random_in_range.h"
#include "platform/random.h"

namespace device {

namespace {

constexpr float kDimmed = 0.67f;
constexpr std::uint8_t kChannelOn = 255;
constexpr std::uint8_t kChannelOff = 1;
constexpr int kRandomLow = 3;
constexpr int kRandomHigh = 255;
// A working source repeats a target with probability 1/8 a round; a failed
// one gives the same target for ever, which must not hold the window
// thread, so after this many rounds the last draw is taken.
constexpr int kMaxTargetDraws = 64;

using Channels = std::array<std::uint8_t, 3>;

// Halves go up; the value as a byte.
std::uint8_t Shade(std::uint8_t value, float factor) {
    const float shaded = static_cast<float>(value) * factor + 0.5f;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(shaded) % 256u);
}

Channels ShadeAll(const Channels& channels, float factor) {
    Channels shaded{};
    std::transform(channels.begin(), channels.end(), shaded.begin(),
                   [factor](std::uint8_t c) { return Shade(c, factor); });
    return shaded;
}

Channels DrawTarget() {
    Channels target{};
    for (std::uint8_t& channel : target) {
        std::uint32_t drawn = 0;
        const bool ok = platform::secureRandom(drawn);
        channel = ok && drawn >= 0x80000000u ? kChannelOn : kChannelOff;
    }
    return target;
}

}  // namespace

ColourCycleStep& LastCycleStep() noexcept {
    static ColourCycleStep last{};
    return last;
}

void RunColourCycleStep(const CUSBDriver& driver, const engine::ModeLightRecord& record,
                        std::int32_t undimmed, ColourCycleStep& lastStep) {
    const float factor = undimmed != 0 ? 1.0f : kDimmed;
    const std::uint32_t colour = record.colour;
    const Channels base{static_cast<std::uint8_t>(colour & 0xFFu),
                        static_cast<std::uint8_t>((colour >> 8) & 0xFFu),
                        static_cast<std::uint8_t>((colour >> 16) & 0xFFu)};
    // Compared as it will be sent, so that a dimmed target is not repeated
    // either.
    const Channels lastTarget{lastStep[kTargetAt], lastStep[kTargetAt + 1],
                              lastStep[kTargetAt + 2]};
    Channels target = ShadeAll(DrawTarget(), factor);
    for (int round = 1; target == lastTarget && round < kMaxTargetDraws; ++round) {
        target = ShadeAll(DrawTarget(), factor);
    }

    ColourCycleStep step{};
    const Channels shadedBase = ShadeAll(base, factor);
    std::copy(shadedBase.begin(), shadedBase.end(), step.begin());
    std::copy(target.begin(), target.end(), step.begin() + kTargetAt);
    for (std::size_t i = kRandomAt; i < step.size(); ++i) {
        step[i] = static_cast<std::uint8_t>(RandomInRange(kRandomHigh, kRandomLow));
    }
    lastStep = step;
    SendColourCycleStep(driver,
                        std::as_bytes(std::span<const std::uint8_t, kColourCycleStepBytes>(step)));
}

}  // namespace device
