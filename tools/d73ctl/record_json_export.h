// The stored records to the file's JSON, in readable terms. Whatever the
// readable fields cannot say (reserved bytes, padding, text after its end,
// steps after a macro's end, unused profile records) goes into "raw" runs,
// so that importing the file stores exactly the bytes that were read.
#pragma once

#include "tools/d73ctl/configuration.h"
#include "tools/d73ctl/json_checks.h"

namespace d73ctl {

Json ExportConfiguration(const Configuration& configuration);

}  // namespace d73ctl
