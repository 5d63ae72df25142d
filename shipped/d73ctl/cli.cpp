/*
 * Describes the whole command line to CLI11, parses argv into local variables and then calls the
 * one function of commands.h that belongs to the command given. The options write straight into
 * those locals, so declaration, parsing and dispatch have to stay in this order within one
 * function. Syntax and fixed ranges are settled here, before any command runs; whether a profile
 * is really in use depends on the stored configuration and is left to the commands.
 */
#include "shipped/d73ctl/cli.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "project_version.h"
#include "shipped/d73ctl/commands.h"
#include "shipped/d73ctl/exit_codes.h"

namespace d73ctl {

namespace {

// "2", or with its letter as the file writes it: "M2", "G2".
CLI::Validator Numbered(char letter, int last) {
    // Meant for transform, which keeps what the validator writes into text; check would drop the
    // change, and "M2" would then fail to convert to a number. The letter has to be passed in
    // upper case, since the input is raised to upper case before the comparison, so "m2" is taken
    // as well.
    return CLI::Validator(
        [letter, last](std::string& text) -> std::string {
            // Works on a copy, so that refused input stays as it was typed.
            std::string digits = text;
            if (!digits.empty() && std::toupper(static_cast<unsigned char>(digits[0])) == letter) {
                digits.erase(0, 1);
            }
            // The order matters: stoi runs only on one to three plain digits, so it can neither
            // throw nor overflow. With last 3, "M2" leaves "2" and passes, "M4" is out of range,
            // and "M" alone leaves nothing and is refused.
            if (digits.empty() || digits.size() > 3 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(digits) < 1 || std::stoi(digits) > last) {
                return std::string("expected 1 to ") + std::to_string(last) + " (or " + letter +
                       "1 to " + letter + std::to_string(last) + ")";
            }
            text = digits;
            // An empty string is how a validator reports success.
            return {};
        },
        std::string(1, letter) + "1.." + std::string(1, letter) + std::to_string(last));
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, bool asciiJson) {
    CLI::App app{"Backs up, restores, edits and drives the D73 keyboard agent of this session.",
                 "d73ctl"};
    app.set_version_flag("--version", D73_VERSION_STRING);
    // Exactly one command must be given. The dispatch below relies on it: without a command it
    // would fall through to WriteProfile with profile 0.
    app.require_subcommand(1);
    app.footer(
        "Profiles, modes and G-keys count from 1, as in the exported file.\n"
        "Exit codes: 0 done, 1 file or registry failure, 2 wrong command line, "
        "3 no agent running, 4 file refused (nothing written), 5 agent not answering, "
        "6 no keyboard attached or nothing stored to write into it.");

    // The options below hold references to these variables, which keep their initial values when
    // an option is not given.
    std::string exportFile;
    auto* exportCmd = app.add_subcommand(
        "export", "Write the whole configuration (profiles, lighting, every key) as JSON");
    exportCmd->add_option("FILE", exportFile, "File to write (default: standard output)");

    std::string importFile;
    ImportOptions importOptions;
    bool noBackup = false;
    auto* importCmd = app.add_subcommand(
        "import",
        "Check a JSON file, keep a backup of what it replaces, store it and have the agent "
        "reload (nothing is stored when the file is refused)");
    importCmd
        ->add_option("FILE", importFile,
                     "File written by export, edited or not; - reads "
                     "standard input")
        ->required();
    importCmd->add_flag("--dry-run", importOptions.dryRun, "Only show what would change");
    // The flag is negative while the option it controls is positive, so it goes into a variable of
    // its own and is inverted before Import is called.
    importCmd->add_flag("--no-backup", noBackup, "Keep no copy of what the file replaces");

    std::string validateFile;
    auto* validateCmd =
        app.add_subcommand("validate", "Check a JSON file and show what importing it would change");
    validateCmd->add_option("FILE", validateFile, "File to check; - reads standard input")
        ->required();

    bool statusJson = false;
    auto* statusCmd = app.add_subcommand(
        "status",
        "Show whether the agent runs and is switched on, the keyboard, the profile, "
        "the mode and recording");
    statusCmd->add_flag("--json", statusJson, "As JSON, for scripts");

    auto* profilesCmd =
        app.add_subcommand("profiles", "List the profiles; * marks the current one");

    std::uint32_t mode = 0;
    auto* modeCmd = app.add_subcommand("mode", "Select mode M1, M2 or M3");
    // The command takes the number alone, so the letter is removed before the conversion.
    modeCmd->add_option("N", mode, "Mode number")->required()->transform(Numbered('M', 3));

    std::uint32_t profile = 0;
    auto* profileCmd = app.add_subcommand("profile", "Make profile N the current profile");
    // Only the outer limit is checked here: with three profiles stored, 50 passes the parser and
    // is refused by SelectProfile.
    profileCmd->add_option("N", profile, "Profile number")->required()->check(CLI::Range(1, 100));

    auto* keyCmd = app.add_subcommand("key", "Show or change what one G-key does");
    // A bare "key" is an error too, so dispatch can test show and set directly and never needs to
    // look at their parent.
    keyCmd->require_subcommand(1);
    std::uint32_t keyProfile = 0;
    std::uint32_t keyMode = 0;
    std::uint32_t key = 0;
    // Gives show and set the same three positional arguments, in this order. Both write to the
    // same variables, which works because only one of the two can be parsed in a run.
    const auto addSlot = [&](CLI::App* cmd) {
        cmd->add_option("PROFILE", keyProfile, "Profile number")
            ->required()
            ->check(CLI::Range(1, 100));
        cmd->add_option("MODE", keyMode, "Mode, 1 to 3 or M1 to M3")
            ->required()
            ->transform(Numbered('M', 3));
        cmd->add_option("GKEY", key, "G-key, 1 to 6 or G1 to G6")
            ->required()
            ->transform(Numbered('G', 6));
    };
    auto* keyShowCmd = keyCmd->add_subcommand("show", "Show a G-key's assignment as in the file");
    addSlot(keyShowCmd);
    auto* keySetCmd = keyCmd->add_subcommand(
        "set",
        "Assign a G-key: exactly one of --text, --tap, --hold, --launch, with the play "
        "options if wanted");
    addSlot(keySetCmd);
    KeyAssignment assignment;
    // The returned pointers are kept to tell, after parsing, which of the four assignments was
    // given.
    auto* text = keySetCmd->add_option("--text", assignment.text,
                                       "A macro that types TEXT (characters of a US keyboard)");
    auto* tap = keySetCmd->add_option("--tap", assignment.tap, "A macro that presses KEY once")
                    ->type_name("KEY");
    auto* hold = keySetCmd->add_option("--hold", assignment.hold, "Hold KEY while the G-key is")
                     ->type_name("KEY");
    auto* launch =
        keySetCmd->add_option("--launch", assignment.launch, "Open a program or document")
            ->type_name("PATH");
    // Makes every pair of the four mutually exclusive. An option may not exclude itself, which
    // CLI11 rejects with an exception, hence the comparison.
    for (auto* a : {text, tap, hold, launch}) {
        for (auto* b : {text, tap, hold, launch}) {
            if (a != b) {
                a->excludes(b);
            }
        }
    }
    keySetCmd
        ->add_option("--play", assignment.play,
                     "How the macro plays: once, repeat_count, while_held, toggle")
        ->type_name("MODE");
    keySetCmd->add_option("--repeat", assignment.repeat, "Plays for repeat_count")
        ->check(CLI::Range(0, 65535));
    keySetCmd->add_option("--post-delay", assignment.postDelay, "Milliseconds after every play")
        ->check(CLI::Range(0, 65535));
    keySetCmd
        ->add_option("--record-delay", assignment.recordDelay,
                     "Delays when recording into this key: recorded, none, fixed, random")
        ->type_name("MODE");

    // Shared by link and unlink, of which one at most is parsed.
    std::uint32_t linkProfile = 0;
    std::string program;
    auto* linkCmd = app.add_subcommand(
        "link", "Select profile N whenever PROGRAM (a file name such as game.exe) is in front");
    linkCmd->add_option("N", linkProfile, "Profile number")->required()->check(CLI::Range(1, 100));
    linkCmd->add_option("PROGRAM", program, "Program file name")->required();
    auto* unlinkCmd = app.add_subcommand("unlink", "Link profile N to no program");
    unlinkCmd->add_option("N", linkProfile, "Profile number")
        ->required()
        ->check(CLI::Range(1, 100));

    auto* enableCmd = app.add_subcommand("enable", "Switch the G-key assignments on");
    auto* disableCmd = app.add_subcommand(
        "disable", "Switch the G-key assignments off (the keyboard works on its own)");

    bool showOsd = false;
    auto* reloadCmd = app.add_subcommand("reload", "Have the agent reload the stored settings");
    reloadCmd->add_flag("--osd", showOsd, "Also show profile and mode on the on-screen display");

    auto* reopenCmd = app.add_subcommand("reopen", "Have the agent close and reopen the keyboard");
    auto* stopCmd = app.add_subcommand("stop", "Stop repeating and toggled macros");
    auto* quitCmd = app.add_subcommand("quit", "Close the agent");

    std::uint32_t writeProfile = 0;
    auto* writeCmd = app.add_subcommand(
        "write-profile", "Write profile N into the keyboard's own memory, showing the progress");
    writeCmd->add_option("N", writeProfile, "Profile number")
        ->required()
        ->check(CLI::Range(1, 100));

    try {
        app.parse(argc, argv);
        // The exclusions above allow at most one assignment; this demands at least one. Thrown
        // inside the try block, the error is printed and turned into an exit code like those of
        // the parser itself.
        if (*keySetCmd && !*text && !*tap && !*hold && !*launch) {
            throw CLI::ValidationError("key set",
                                       "one of --text, --tap, --hold, --launch is needed");
        }
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as exceptions too: exit prints their text to out and
        // returns 0. Real errors go to err, and CLI11's various codes for them all become
        // kExitUsage.
        const int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (*exportCmd) {
        // No FILE leaves the name empty, which is passed on as no name at all and selects standard
        // output.
        return Export(exportFile.empty() ? std::nullopt : std::optional(exportFile), asciiJson, out,
                      err);
    }
    if (*importCmd) {
        importOptions.backup = !noBackup;
        return Import(importFile, importOptions, in, out, err);
    }
    if (*validateCmd) {
        return Validate(validateFile, in, out, err);
    }
    if (*statusCmd) {
        return Status(statusJson, asciiJson, out, err);
    }
    if (*profilesCmd) {
        return ListProfiles(out, err);
    }
    if (*modeCmd) {
        return SelectMode(mode, out, err);
    }
    if (*profileCmd) {
        return SelectProfile(profile, out, err);
    }
    if (*keyShowCmd) {
        return ShowKey(keyProfile, keyMode, key, out, err);
    }
    if (*keySetCmd) {
        return SetKey(keyProfile, keyMode, key, assignment, out, err);
    }
    if (*linkCmd) {
        return Link(linkProfile, program, out, err);
    }
    if (*unlinkCmd) {
        return Link(linkProfile, "", out, err);
    }
    // One of the two was parsed, so asking enable alone tells them apart: true for enable, false
    // for disable.
    if (*enableCmd || *disableCmd) {
        return SetEnabled(enableCmd->parsed(), out, err);
    }
    if (*reloadCmd) {
        return Reload(showOsd, out, err);
    }
    if (*reopenCmd) {
        return Reopen(out, err);
    }
    if (*stopCmd) {
        return StopRepeat(out, err);
    }
    if (*quitCmd) {
        return Quit(out, err);
    }
    // Only write-profile is left, as each other command has returned above. A new command needs
    // its test before this line, or it would end up here.
    return WriteProfile(writeProfile, out, err);
}

}  // namespace d73ctl
