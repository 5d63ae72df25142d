// What the window asks before an imported file replaces what it holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "shipped/profile_formats/configuration.h"

namespace config_model {

// The changes listed one by one; the rest are only counted, so that the
// question still fits on the screen.
inline constexpr std::size_t kListedImportChanges = 20;

// The question put to the player before `imported` replaces `now` (what
// the window holds): each change it would make, as a list; nullopt when it
// would change nothing.
std::optional<std::u16string> ImportQuestion(const profile_formats::Configuration& now,
                                             const profile_formats::Configuration& imported);

}  // namespace config_model
