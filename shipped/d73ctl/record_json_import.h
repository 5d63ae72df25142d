// The file's JSON to the stored records, validating everything before any
// record is handed out: unknown fields and names, numbers out of range,
// macros too long, texts too long, profiles whose values would collide.
#pragma once

#include <cstdint>
#include <string>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "shipped/d73ctl/configuration.h"
#include "shipped/d73ctl/json_checks.h"

namespace d73ctl {

// Throws InvalidFile naming the first value that is wrong.
Configuration ParseConfiguration(const Json& root);

// The readable fields alone, over the defaults of a field left out; the
// export uses them to find which bytes only "raw" can carry.
void BuildSlot(const Json& value, const std::string& path, std::uint32_t key,
               engine::KeySlot& slot);
void BuildConfig(const Json& root, engine::ConfigBlock& config);

}  // namespace d73ctl
