// The random pause that a recording under DelayRandom puts between events.
#pragma once

#include <cstdint>

namespace recording {

// 2..max+1 ms drawn from the system's cryptographic random source (max+1
// only for the largest draw); 0 when the source fails. max is above 0.
std::int32_t RandomDelay(std::uint16_t max);

}  // namespace recording
