// d73ctl's command line: the commands, their options and their --help.
#pragma once

#include <istream>
#include <ostream>

namespace d73ctl {

// argv in UTF-8 as main passes it on; in is what "-" reads. asciiJson:
// JSON written to out escapes every character beyond ASCII, for a program
// (PowerShell's ">" among them) that decodes it in a code page of its own.
// Returns the process's exit code.
int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, bool asciiJson = false);

}  // namespace d73ctl
