// The system's cryptographic random source.
#pragma once

#include <cstdint>

namespace platform {

// rand_s: true and a uniformly distributed value, or false when the source fails.
bool secureRandom(std::uint32_t& value);

}  // namespace platform
