// Writing a profile into the simulated keyboard, served by a stand-in driver
// plugged in for that one write.
#pragma once

#include <cstdint>

namespace engine {
struct ConfigBlock;
}

namespace fuzz {

// Writes profile of config through a freshly opened stand-in device and
// checks every request it got (CheckDeviceRequests); the device is gone
// again afterwards.
void WriteProfileToStandIn(const engine::ConfigBlock& config, std::uint64_t profile);

}  // namespace fuzz
