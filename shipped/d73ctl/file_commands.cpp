// export, import and validate: the whole configuration as a file.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "shipped/d73ctl/command_support.h"
#include "shipped/d73ctl/commands.h"
#include "shipped/d73ctl/exit_codes.h"
#include "shipped/d73ctl/file_access.h"
#include "shipped/profile_formats/configuration_changes.h"
#include "shipped/profile_formats/json_text.h"
#include "shipped/profile_formats/record_json_export.h"
#include "shipped/profile_formats/record_json_import.h"
#include "shipped/profile_formats/settings_store.h"

namespace d73ctl {

using profile_formats::Configuration;

namespace {

// The file's text for a configuration; nullopt, with the reason on err,
// when the stored records cannot be exported.
std::optional<std::string> ExportText(const Configuration& configuration, bool asciiOnly,
                                      std::ostream& err) {
    // InvalidFile can come out of the export as well, when stored records have no valid form in
    // the file. It is turned into a message here so that Export and Backup need only test for
    // nullopt.
    try {
        return profile_formats::Layout(profile_formats::ExportConfiguration(configuration),
                                       asciiOnly);
    } catch (const profile_formats::InvalidFile& invalid) {
        err << "d73ctl: the stored configuration cannot be exported: " << invalid.what() << "\n";
        return std::nullopt;
    }
}

// The configuration in the file, checked; nullopt, with the reason on err
// and code set, when it is refused.
std::optional<Configuration> ReadFile(const std::string& file, std::istream& in, int& code,
                                      std::ostream& err) {
    const std::string shown = file == "-" ? "standard input" : file;
    const auto bytes = ReadInput(file, in);
    if (!bytes) {
        err << "d73ctl: cannot read " << shown << "\n";
        code = kExitFailed;
        return std::nullopt;
    }
    // The steps run from the inside out: bytes to text, text to JSON, JSON to a checked
    // configuration. Both kinds of refusal fall through to the same exit code below, while an
    // unreadable file has already returned kExitFailed.
    try {
        return profile_formats::ParseConfiguration(
            profile_formats::ParseJson(profile_formats::FileText(*bytes)));
    } catch (const profile_formats::NotJson& bad) {
        err << "d73ctl: " << shown << " is not JSON: " << bad.problem()
            << "; nothing was written\n";
    } catch (const profile_formats::InvalidFile& invalid) {
        err << "d73ctl: " << shown << ": " << invalid.what() << "; nothing was written\n";
    }
    code = kExitInvalidFile;
    return std::nullopt;
}

std::string Timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    // The two platforms take the same arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The format gives 8 digits, a dash and 6 digits, so 15 characters and the terminator fit
    // easily. Names built from it sort by local time.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The stored configuration in a file of its own, never over an earlier one.
std::optional<std::filesystem::path> Backup(const Configuration& stored, std::ostream& err) {
    const auto text = ExportText(stored, false, err);
    if (!text) {
        return std::nullopt;
    }
    const std::filesystem::path directory = BackupDirectory();
    std::error_code ignored;
    // An error here needs no message of its own: without the directory, the write below fails and
    // reports the path.
    std::filesystem::create_directories(directory, ignored);
    const std::string stem = "before-import-" + Timestamp();
    std::filesystem::path path = directory / (stem + ".json");
    // Two imports within one second share a stem, so the second file gets "-2", the next "-3". If
    // exists() itself fails it returns false, which ends the loop and leaves the verdict to the
    // write.
    for (int n = 2; std::filesystem::exists(path, ignored); ++n) {
        path = directory / (stem + "-" + std::to_string(n) + ".json");
    }
    if (!WriteWholeFile(path, *text)) {
        err << "d73ctl: cannot write the backup " << PathToUtf8(path) << "\n";
        return std::nullopt;
    }
    return path;
}

// stored may be null, which means there is no configuration to compare with.
void PrintChanges(const Configuration* stored, const Configuration& wanted, std::ostream& out) {
    const auto changes = profile_formats::Changes(stored, wanted);
    if (changes.empty()) {
        out << "no change to what is stored\n";
    }
    for (const std::string& change : changes) {
        out << change << "\n";
    }
}

}  // namespace

int Export(const std::optional<std::string>& file, bool asciiJson, std::ostream& out,
           std::ostream& err) {
    int code = kExitOk;
    const auto configuration = LoadStored(code, err);
    if (!configuration) {
        return code;
    }
    // The ASCII form is only for output to out; a named file gets the text without that
    // restriction.
    const auto text = ExportText(*configuration, asciiJson && !file, err);
    if (!text) {
        return kExitFailed;
    }
    if (!file) {
        out << *text << std::flush;
        return kExitOk;
    }
    if (!WriteWholeFile(PathFromUtf8(*file), *text)) {
        err << "d73ctl: cannot write " << *file << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

int Import(const std::string& file, ImportOptions options, std::istream& in, std::ostream& out,
           std::ostream& err) {
    int code = kExitOk;
    // The file is read and checked in full before anything else happens, so a refused file leaves
    // the stored configuration as it was.
    const auto wanted = ReadFile(file, in, code, err);
    if (!wanted) {
        return code;
    }
    PrintWarnings(*wanted, err);
    std::string ignored;
    // An empty result does not end the import: the changes are then listed against nothing, and no
    // backup is made.
    const auto stored = profile_formats::ReadConfiguration(ignored);
    // A dry run returns before the backup as well, so it creates no file either.
    if (options.dryRun) {
        PrintChanges(stored ? &*stored : nullptr, *wanted, out);
        out << "nothing was written (--dry-run)\n";
        return kExitOk;
    }
    if (stored && options.backup) {
        const auto backup = Backup(*stored, err);
        // A backup that was wanted but failed stops the import, because the store below would
        // replace the only copy.
        if (!backup) {
            err << "d73ctl: nothing was written (--no-backup imports without one)\n";
            return kExitFailed;
        }
        out << "the configuration it replaces is kept in " << PathToUtf8(*backup) << "\n";
    }
    return StoreAndReload(*wanted, "stored", out, err);
}

// Takes the same path as a dry-run import, with the verdict printed ahead of the changes.
// Differences and warnings do not affect the exit code; only a file that is unreadable or refused
// does.
int Validate(const std::string& file, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    const auto wanted = ReadFile(file, in, code, err);
    if (!wanted) {
        return code;
    }
    PrintWarnings(*wanted, err);
    out << "the file is valid; importing it would change:\n";
    std::string ignored;
    const auto stored = profile_formats::ReadConfiguration(ignored);
    PrintChanges(stored ? &*stored : nullptr, *wanted, out);
    return kExitOk;
}

}  // namespace d73ctl
