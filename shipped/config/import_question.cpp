/*
 * Builds the confirmation text from the differences between two configurations, listing the first
 * ones and counting the rest.
 */
#include "shipped/config/import_question.h"

#include <vector>

#include "platform/text_encoding.h"
#include "shipped/profile_formats/configuration_changes.h"

namespace config_model {

std::optional<std::u16string> ImportQuestion(const profile_formats::Configuration& now,
                                             const profile_formats::Configuration& imported) {
    const std::vector<std::string> changes = profile_formats::Changes(&now, imported);
    if (changes.empty()) {
        return std::nullopt;
    }
    std::u16string text = u"Importing this file changes what the window holds:\n\n";
    for (std::size_t i = 0; i < changes.size() && i < kListedImportChanges; ++i) {
        // The lines are built from well-formed UTF-8.
        text += u"\u2022 " + platform::fromUtf8(changes[i]).value_or(u"?") + u"\n";
    }
    // With 23 changes, 20 are listed and this line says 3 more; with exactly 20 it is left out.
    if (changes.size() > kListedImportChanges) {
        // Decimal digits are ASCII, so copying them char by char into UTF-16 is exact.
        const std::string more = std::to_string(changes.size() - kListedImportChanges);
        text += u"\u2022 and " + std::u16string(more.begin(), more.end()) + u" more changes\n";
    }
    text +=
        u"\nOK imports it as unsaved changes (Save stores them); Cancel leaves everything "
        u"as it is.";
    return text;
}

}  // namespace config_model
