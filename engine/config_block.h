// The profile table and the agent's switches: a 164812-byte stored record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/byte_image.h"
#include "engine/profile_record.h"

namespace engine {

inline constexpr std::uint32_t kMaxProfiles = 100;

#pragma pack(push, 1)
struct ConfigBlock {
    std::uint32_t agentDisabled;  // non-zero: no G-key assignments, no own lighting
    std::uint32_t osdEnabled;     // non-zero: profile and mode changes are shown
    std::uint32_t profileCount;   // used profile records; stored data may break 1..100
    ProfileRecord profiles[kMaxProfiles];
};
#pragma pack(pop)

static_assert(sizeof(ConfigBlock) == 164812);
static_assert(offsetof(ConfigBlock, agentDisabled) == 0);
static_assert(offsetof(ConfigBlock, osdEnabled) == 4);
static_assert(offsetof(ConfigBlock, profileCount) == 8);
static_assert(offsetof(ConfigBlock, profiles) == 12);

constexpr bool IsValidProfile(std::uint32_t index) noexcept {
    return index < kMaxProfiles;
}

// profileCount within 1..100: a count of 0 still has the first profile, the
// one the agent falls back to; a count above 100 uses every record there is.
std::uint32_t ClampedProfileCount(const ConfigBlock& config) noexcept;

// Profile index, or null when index is not below 100.
ProfileRecord* ProfileAt(ConfigBlock& config, std::uint32_t index) noexcept;
const ProfileRecord* ProfileAt(const ConfigBlock& config, std::uint32_t index) noexcept;

}  // namespace engine
