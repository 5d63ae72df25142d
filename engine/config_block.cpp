/*
 * Bounds the stored profile count and profile indexes to the table's 100 records.
 */
#include "engine/config_block.h"

#include <algorithm>

namespace engine {

std::uint32_t ClampedProfileCount(const ConfigBlock& config) noexcept {
    return std::clamp<std::uint32_t>(config.profileCount, 1, kMaxProfiles);
}

// Ignores profileCount: with 3 profiles in use, index 50 still yields a record.
ProfileRecord* ProfileAt(ConfigBlock& config, std::uint32_t index) noexcept {
    return IsValidProfile(index) ? &config.profiles[index] : nullptr;
}

const ProfileRecord* ProfileAt(const ConfigBlock& config, std::uint32_t index) noexcept {
    return IsValidProfile(index) ? &config.profiles[index] : nullptr;
}

}  // namespace engine
