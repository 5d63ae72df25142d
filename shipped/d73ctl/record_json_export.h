// The stored records to the file's JSON, in readable terms. Whatever the
// readable fields cannot say (reserved bytes, padding, text after its end,
// steps after a macro's end, unused profile records) goes into "raw" runs,
// so that importing the file stores exactly the bytes that were read.
#pragma once

#include <cstdint>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "shipped/d73ctl/configuration.h"
#include "shipped/d73ctl/json_checks.h"

namespace d73ctl {

Json ExportConfiguration(const Configuration& configuration);

// The readable fields alone: what an import checks "raw" against, so that
// runs kept for an old text or macro never overwrite an edited one.
Json ReadableSlot(const engine::KeySlot& slot, std::uint32_t key);
Json ReadableConfig(const engine::ConfigBlock& config);

}  // namespace d73ctl
