// The directory of the agent's executable, where its string table and
// companion programs lie.
#pragma once

#include <string>

namespace engine {

// The executable's full path cut at its last backslash (the whole path when
// it has none).
std::u16string ExecutableDirectory();

}  // namespace engine
