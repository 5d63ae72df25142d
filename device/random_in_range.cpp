#include "device/random_in_range.h"

#include <cstdint>

#include "platform/random.h"

namespace device {

int RandomInRange(int hi, int lo) {
    std::uint32_t drawn = 0;
    if (!platform::secureRandom(drawn)) {
        return 0;
    }
    // In doubles and 64 bits, so that no pair of bounds can overflow; the
    // result lies between the bounds and therefore fits an int.
    const double span = static_cast<double>(hi) - static_cast<double>(lo);
    const double scaled = span * (static_cast<double>(drawn) / 4294967295.0) + 0.5;
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(scaled));
}

}  // namespace device
