// The stored records to the file's JSON, in readable terms. A field whose
// value is what a new key slot or profile has is left out. Whatever the
// readable fields cannot say (reserved bytes, padding, text after its end,
// steps after a macro's end, unused profile records) goes into "raw" runs,
// so that importing the file stores exactly the bytes that were read.
#pragma once

#include <cstdint>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "shipped/profile_formats/configuration.h"
#include "shipped/profile_formats/json_checks.h"

namespace profile_formats {

// The format export writes. Format 1 wrote every field and took a missing
// reserved word as 0; format 2 leaves out fields at their new-slot values.
inline constexpr int kFormat = 2;
inline constexpr int kFirstFormat = 1;

Json ExportConfiguration(const Configuration& configuration);

// The readable fields alone: what an import compares "raw" against, so that
// bytes kept for an old text or macro never overwrite an edited one.
Json ReadableSlot(const engine::KeySlot& slot, std::uint32_t key);
Json ReadableProfile(const engine::ProfileRecord& profile);
Json ReadableLighting(const engine::ModeLightRecord& light);

}  // namespace profile_formats
