#include "shipped/d73ctl/cli.h"

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "shipped/d73ctl/commands.h"
#include "shipped/d73ctl/exit_codes.h"

namespace d73ctl {

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Backs up, restores and drives the D73 keyboard agent of this session.", "d73ctl"};
    app.require_subcommand(1);
    app.footer(
        "Exit codes: 0 done, 1 file or registry failure, 2 wrong command line, "
        "3 no agent running, 4 file refused (nothing written), 5 agent not answering.");

    std::string exportFile;
    auto* exportCmd = app.add_subcommand(
        "export", "Write the whole configuration (profiles, lighting, every key) as JSON");
    exportCmd->add_option("FILE", exportFile, "File to write (default: standard output)");

    std::string importFile;
    auto* importCmd = app.add_subcommand(
        "import",
        "Check a JSON file, store it and have the agent reload (nothing is stored "
        "when the file is refused)");
    importCmd->add_option("FILE", importFile, "File written by export, edited or not")->required();

    auto* statusCmd = app.add_subcommand(
        "status", "Show whether the agent runs, the keyboard, the profile, the mode and recording");

    std::uint32_t mode = 0;
    auto* modeCmd = app.add_subcommand("mode", "Select mode M1, M2 or M3");
    modeCmd->add_option("N", mode, "Mode number")->required()->check(CLI::Range(1, 3));

    std::uint32_t profile = 0;
    auto* profileCmd = app.add_subcommand("profile", "Make profile N the current profile");
    profileCmd->add_option("N", profile, "Profile number, from 1 as in the export")
        ->required()
        ->check(CLI::Range(1, 100));

    bool showOsd = false;
    auto* reloadCmd = app.add_subcommand("reload", "Have the agent reload the stored settings");
    reloadCmd->add_flag("--osd", showOsd, "Also show profile and mode on the on-screen display");

    auto* reopenCmd = app.add_subcommand("reopen", "Have the agent close and reopen the keyboard");

    std::uint32_t writeProfile = 0;
    auto* writeCmd = app.add_subcommand(
        "write-profile", "Write profile N into the keyboard's own memory, showing the progress");
    writeCmd->add_option("N", writeProfile, "Profile number, from 1 as in the export")
        ->required()
        ->check(CLI::Range(1, 100));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (*exportCmd) {
        return Export(exportFile.empty() ? std::nullopt : std::optional(exportFile), out, err);
    }
    if (*importCmd) {
        return Import(importFile, out, err);
    }
    if (*statusCmd) {
        return Status(out, err);
    }
    if (*modeCmd) {
        return SelectMode(mode, out, err);
    }
    if (*profileCmd) {
        return SelectProfile(profile, out, err);
    }
    if (*reloadCmd) {
        return Reload(showOsd, out, err);
    }
    if (*reopenCmd) {
        return Reopen(out, err);
    }
    return WriteProfile(writeProfile, out, err);
}

}  // namespace d73ctl
