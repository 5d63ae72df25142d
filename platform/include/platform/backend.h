// Close functions that each backend supplies for the owner types of the
// platform headers. Not for the logic: it closes through the owners.
#pragma once

#include "platform/registry.h"
#include "platform/threads.h"

namespace platform {

void freeLibrary(LibraryHandle library) noexcept;
void closeRegistryKey(KeyHandle key) noexcept;
void lowerTimerResolution() noexcept;  // the end of one raiseTimerResolution

}  // namespace platform
