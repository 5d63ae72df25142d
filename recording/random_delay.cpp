#include "recording/random_delay.h"

#include <limits>

#include "platform/random.h"

namespace recording {

std::int32_t RandomDelay(std::uint16_t max) {
    std::uint32_t r = 0;
    if (!platform::secureRandom(r)) {
        return 0;
    }
    // A max of 0 (never asked for) would scale by -1; treat it as 1.
    const double span = max > 0 ? static_cast<double>(max - 1) : 0.0;
    const double scaled = static_cast<double>(r) /
                          static_cast<double>(std::numeric_limits<std::uint32_t>::max()) * span;
    return static_cast<std::int32_t>(scaled) + 2;
}

}  // namespace recording
