// d73ctl run in-process as a user would run it, with its output kept.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window.h"
#include "shipped/d73ctl/cli.h"

namespace d73ctl_test {

struct CtlRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::ostream& operator<<(std::ostream& os, const CtlRun& run) {
    return os << "exit " << run.code << "\nout: " << run.out << "\nerr: " << run.err;
}

// A file of the running test's own in the temporary directory: ctest runs
// the cases of one suite side by side, each in a process of its own.
inline std::filesystem::path TestFile(const std::string& stem) {
    return std::filesystem::temp_directory_path() /
           (stem + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()) + ".json");
}

// input is what "-" reads.
inline CtlRun Ctl(std::vector<std::string> args, const std::string& input = {}) {
    // Backups of imports go to a directory of the tests, not the user's.
    static const bool kBackupsAside = [] {
        const auto state = std::filesystem::temp_directory_path() / "d73ctl_test_state";
        return ::setenv("XDG_STATE_HOME", state.c_str(), 1) == 0;
    }();
    (void)kBackupsAside;
    args.insert(args.begin(), "d73ctl");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    CtlRun run;
    std::istringstream in(input);
    run.code = d73ctl::RunCli(static_cast<int>(argv.size()), argv.data(), in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// On a thread of its own, as another process would run it, while this
// thread handles the messages of its windows (the agent window's among them).
inline CtlRun CtlBeside(std::vector<std::string> args) {
    auto result = std::async(std::launch::async, [args] { return Ctl(args); });
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        platform::Message m;
        while (platform::peekMessage(m)) {
            platform::dispatchMessage(m);
        }
    }
    return result.get();
}

}  // namespace d73ctl_test
