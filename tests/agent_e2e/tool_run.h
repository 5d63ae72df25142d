// A command-line tool beside the test executable, run to its end with its
// standard output kept.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace agent_e2e {

struct ToolRun {
    unsigned long exitCode = 0;
    std::string out;  // standard output and standard error, lines ending in \n
};

// nullopt when the tool cannot be started or has not ended by the timeout
// (it is then ended by force).
std::optional<ToolRun> RunTool(std::wstring_view executable, std::wstring_view arguments,
                               std::chrono::milliseconds timeout);

}  // namespace agent_e2e
