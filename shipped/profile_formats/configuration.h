// The whole stored configuration as the tool moves it between the registry
// and a file: the profile table, the current profile and mode, and the key
// assignments of every used profile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/config_block.h"
#include "engine/key_slot.h"

namespace profile_formats {

struct Configuration {
    std::unique_ptr<engine::ConfigBlock> config = std::make_unique<engine::ConfigBlock>();
    // Absent when the registry holds no such value.
    std::optional<std::uint32_t> currentProfile;
    std::optional<std::uint32_t> currentMode;
    // By slot value name; a used profile whose value is missing has none.
    std::map<std::u16string, std::unique_ptr<engine::KeySlotTable>> tables;
};

}  // namespace profile_formats
