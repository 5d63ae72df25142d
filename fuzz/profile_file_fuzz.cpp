// Any bytes as a d73ctl file → the stored records. The only refusal is
// InvalidFile (any other exception ends the run as a finding), and what is
// accepted exports and imports again to the very same records and text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/invariants.h"
#include "shipped/profile_formats/json_text.h"
#include "shipped/profile_formats/record_json_export.h"
#include "shipped/profile_formats/record_json_import.h"

namespace {

using profile_formats::Configuration;

Configuration Read(std::string_view bytes) {
    return profile_formats::ParseConfiguration(
        profile_formats::ParseJson(profile_formats::FileText(bytes)));
}

bool SameRecords(const Configuration& a, const Configuration& b) {
    if (std::memcmp(a.config.get(), b.config.get(), sizeof *a.config) != 0 ||
        a.currentProfile != b.currentProfile || a.currentMode != b.currentMode ||
        a.tables.size() != b.tables.size()) {
        return false;
    }
    for (const auto& [name, table] : a.tables) {
        const auto other = b.tables.find(name);
        if (other == b.tables.end() ||
            std::memcmp(table.get(), other->second.get(), sizeof *table) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Configuration first;
    try {
        first = Read(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const profile_formats::InvalidFile&) {
        return 0;
    }
    const std::string text = profile_formats::Layout(profile_formats::ExportConfiguration(first));
    Configuration second;
    try {
        second = Read(text);
    } catch (const profile_formats::InvalidFile& refused) {
        fuzz::Fail(std::string("an export is refused on import: ") + refused.what());
    }
    fuzz::Check(SameRecords(first, second), "export then import changes the records");
    fuzz::Check(profile_formats::Layout(profile_formats::ExportConfiguration(second)) == text,
                "a second export differs from the first");
    return 0;
}
