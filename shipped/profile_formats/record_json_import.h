// The file's JSON to the stored records, validating everything before any
// record is handed out: unknown fields and names, numbers out of range,
// macros too long, texts too long, profiles whose values would collide.
#pragma once

#include <cstdint>
#include <string>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/mode_light_record.h"
#include "shipped/profile_formats/configuration.h"
#include "shipped/profile_formats/json_checks.h"

namespace profile_formats {

// Throws InvalidFile naming the first value that is wrong.
Configuration ParseConfiguration(const Json& root);

// A new key slot, as the agent's reset leaves it; format 1 files took a
// missing reserved word as 0.
void ResetSlot(engine::KeySlot& slot, std::uint32_t key, int format);
// The lighting of a new profile.
engine::ModeLightRecord NewProfileLighting();

// The readable fields alone, over the values of a new slot for a field left
// out; the export uses them to find which bytes only "raw" can carry.
void BuildSlot(const Json& value, const std::string& path, std::uint32_t key, engine::KeySlot& slot,
               int format);
void BuildConfig(const Json& root, engine::ConfigBlock& config);

}  // namespace profile_formats
