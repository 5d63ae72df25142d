// Writing a profile's key assignments into the keyboard's own memory, which
// plays them while the agent does not handle the keys (stand-alone key
// mode). Per mode three records go out: the macro directory, the macro data
// and the play kinds, each built from the profile's slot table as stored in
// the registry at that moment, with readiness waits between them and
// progress reports to the configuration program.
//
// Everything here runs on the agent window's thread and blocks it for the
// whole procedure (seconds: the device is given time to store each record).
#pragma once

#include <cstdint>

#include "device/usb_driver.h"
#include "engine/config_block.h"

namespace device {

// The whole procedure for one profile: key mode stand-alone, then per mode
// directory, data and play kinds, each followed by a progress report (10 to
// 90, sent and answered before the next request) and a readiness wait, then
// the agent's key mode again and progress 100. devicePlugged is the agent
// window's flag that readiness waits poll only while set.
//
// An index outside 0..99, or not below the profile count (1 to 100, as the
// loader counts it), writes nothing and reports nothing.
void WriteProfileToDevice(CUSBDriver& driver, const engine::ConfigBlock& config,
                          std::uint64_t profileIndex, const std::int32_t& devicePlugged);

// The records of one mode (0..2) of profile (0..99), read from the registry.
// Each sends nothing and takes no pause when the settings key cannot be
// opened, or profile or mode is out of range.
void SendMacroDirectory(const CUSBDriver& driver, const engine::ConfigBlock& config,
                        std::uint32_t profile, std::uint32_t mode);
// The pause grows with the data, about 1 ms a byte, for the device to store
// it; no data, no request and no pause.
void SendMacroData(const CUSBDriver& driver, const engine::ConfigBlock& config,
                   std::uint32_t profile, std::uint32_t mode);
void SendPlayKinds(const CUSBDriver& driver, const engine::ConfigBlock& config,
                   std::uint32_t profile, std::uint32_t mode);

}  // namespace device
