// The Windows generation the session notices are interpreted by.
#pragma once

#include <optional>

#include "platform/threads.h"

namespace device {

// 0 unknown, 1-2 Windows 9x, 3 Windows 2000, 4 XP/2003, 5 Vista, 6 later.
// Only the split at 5 matters: from Vista on, a locked session loses the
// device connection.
int ClassifyOsVersion(const std::optional<platform::OsVersion>& version);

// ClassifyOsVersion of the running system.
int OsVersionClass();

}  // namespace device
