// What d73ctl's exit code tells a script. Kept in step with the README.
#pragma once

namespace d73ctl {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,       // a file or the registry could not be read or written
    kExitUsage = 2,        // the command line is wrong, or names no such profile
    kExitNoAgent = 3,      // no agent runs in this session
    kExitInvalidFile = 4,  // the file was refused; nothing was written
    kExitAgentSilent = 5,  // the agent did not answer in time
    kExitNotPossible = 6,  // no keyboard attached, or nothing stored to write into it
};

}  // namespace d73ctl
