/*
 * Writes a configuration as laid-out JSON text and reads one back, reporting failures as text
 * rather than as exceptions.
 */
#include "shipped/config/json_files.h"

#include <fstream>

#include "shipped/profile_formats/json_text.h"
#include "shipped/profile_formats/record_json_export.h"
#include "shipped/profile_formats/record_json_import.h"

namespace config_model {

std::string ExportFile(const profile_formats::Configuration& c, const std::filesystem::path& path) {
    const std::string text = profile_formats::Layout(profile_formats::ExportConfiguration(c));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk shows in the test below; a failed open shows
    // there too.
    out.close();
    return out ? std::string() : "the file could not be written";
}

std::optional<profile_formats::Configuration> ImportFile(const std::filesystem::path& path,
                                                         std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the file could not be opened";
        return std::nullopt;
    }
    // Read by size: GCC 12 warns of null pointers inside istreambuf_iterator.
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    // On failure file_size returns the largest value of its type, which must not become the
    // length.
    std::string bytes(failed ? 0 : static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // An empty file passes this test and is left to the parser.
    if (failed || !in) {
        error = "the file could not be read";
        return std::nullopt;
    }
    // Only InvalidFile becomes a message; other exceptions reach the caller.
    try {
        return profile_formats::ParseConfiguration(
            profile_formats::ParseJson(profile_formats::FileText(bytes)));
    } catch (const profile_formats::InvalidFile& invalid) {
        error = invalid.what();
        return std::nullopt;
    }
}

}  // namespace config_model
