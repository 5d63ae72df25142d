// d73ctl's command line: the commands, their options and their --help.
#pragma once

#include <ostream>

namespace d73ctl {

// argv as main receives it; returns the process's exit code.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace d73ctl
