// d73ctl's commands. Each writes what it has to say to out, its warnings and
// errors to err, and returns an ExitCode. Profiles, modes and G-keys are
// counted from 1, as the exported file counts them.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace d73ctl {

// The agent, driven through its window.
// asciiJson: see RunCli.
int Status(bool json, bool asciiJson, std::ostream& out, std::ostream& err);
int SelectMode(std::uint32_t mode, std::ostream& out, std::ostream& err);
int SelectProfile(std::uint32_t profile, std::ostream& out, std::ostream& err);
int Reload(bool showOsd, std::ostream& out, std::ostream& err);
int Reopen(std::ostream& out, std::ostream& err);
// A progress bar on out while the keyboard takes the profile.
int WriteProfile(std::uint32_t profile, std::ostream& out, std::ostream& err);
int StopRepeat(std::ostream& out, std::ostream& err);
int Quit(std::ostream& out, std::ostream& err);

// The whole configuration as a file. file is a UTF-8 path; "-" for import
// and validate reads in, no file for export writes to out (asciiJson: see
// RunCli).
int Export(const std::optional<std::string>& file, bool asciiJson, std::ostream& out,
           std::ostream& err);
struct ImportOptions {
    bool dryRun = false;  // only tell what would change
    bool backup = true;   // keep what is replaced in BackupDirectory
};
int Import(const std::string& file, ImportOptions options, std::istream& in, std::ostream& out,
           std::ostream& err);
int Validate(const std::string& file, std::istream& in, std::ostream& out, std::ostream& err);

// Small edits of what is stored; each has a running agent reload.
struct KeyAssignment {
    std::optional<std::string> text;
    std::optional<std::string> tap;
    std::optional<std::string> hold;
    std::optional<std::string> launch;
    std::optional<std::string> play;
    std::optional<std::uint32_t> repeat;
    std::optional<std::uint32_t> postDelay;
    std::optional<std::string> recordDelay;
};
int ListProfiles(std::ostream& out, std::ostream& err);
int ShowKey(std::uint32_t profile, std::uint32_t mode, std::uint32_t key, std::ostream& out,
            std::ostream& err);
int SetKey(std::uint32_t profile, std::uint32_t mode, std::uint32_t key,
           const KeyAssignment& assignment, std::ostream& out, std::ostream& err);
// An empty program unlinks.
int Link(std::uint32_t profile, const std::string& program, std::ostream& out, std::ostream& err);
int SetEnabled(bool enabled, std::ostream& out, std::ostream& err);

}  // namespace d73ctl
