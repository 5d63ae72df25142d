// A seeded random mix of what reaches the agent window from outside: events
// the driver reports, keys the hook library posts, and messages from the
// configuration program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace storm {

enum class Source : std::uint8_t {
    Device,  // queued in the stand-in driver; the event reader posts it
    Hook,    // posted by the hook library's thread
    Post,    // a control message posted by the configuration program
    Send,    // a control message sent (the sender waits for the answer)
};

struct Input {
    Source source = Source::Device;
    std::uint32_t message = 0;  // device event code for Source::Device
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
};

// count inputs drawn from seed; the same seed gives the same mix. Nothing in
// it ends the agent (no WM_CLOSE or end of session).
std::vector<Input> MakeMix(std::uint32_t seed, std::size_t count);

}  // namespace storm
