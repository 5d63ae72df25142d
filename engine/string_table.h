// The string table "String.xml" beside the agent's executable: sections
// under the root element, items under the sections, an item's text its
// character data. Loaded once at start-up on the window thread and only
// read afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml.h"

namespace engine {

class StringTable {
  public:
    // Replaces the document by the file at path. A missing, unreadable,
    // malformed or oversized file leaves the table empty.
    void Load(std::u16string_view path);
    // The text of item in section; empty when there is none. When the first
    // section of that name lacks the item, the search goes on among that
    // section's own children for a nested section of the same name, never
    // to a later sibling.
    std::u16string Lookup(std::u16string_view section, std::u16string_view item) const;

  private:
    std::optional<platform::XmlElement> root_;
};

// The table of the process.
StringTable& TheStringTable() noexcept;

// "<directory of the executable>\String.xml".
std::u16string StringTablePath();

// On the process's table.
void LoadStringTable(std::u16string_view path);
std::u16string LookupString(std::u16string_view section, std::u16string_view item);

}  // namespace engine
