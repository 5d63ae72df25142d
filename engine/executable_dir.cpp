/*
 * Finds the agent's directory by trimming its executable's path.
 */
#include "engine/executable_dir.h"

#include "platform/threads.h"

namespace engine {

std::u16string ExecutableDirectory() {
    std::u16string path = platform::executablePath();
    const std::size_t slash = path.rfind(u'\\');
    if (slash != std::u16string::npos) {
        // The backslash goes too: C:\a\b.exe gives C:\a.
        path.resize(slash);
    }
    return path;
}

}  // namespace engine
