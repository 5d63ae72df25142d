// Reading an XML file into a small element tree. Untrusted input: no DTD
// processing, no external entities, no entity expansion beyond the five
// predefined ones; a file over the size limit, malformed or not UTF-8 gives
// nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct XmlElement {
    std::u16string name;
    std::u16string text;  // the element's own character data, concatenated
    std::vector<XmlElement> children;
};

inline constexpr std::size_t kXmlMaxFileBytes = 1u << 20;
inline constexpr std::size_t kXmlMaxDepth = 64;

// The document's root element, or nullopt when the file is missing,
// unreadable, larger than maxFileBytes, nested deeper than kXmlMaxDepth or not
// well-formed.
std::optional<XmlElement> loadXmlFile(std::u16string_view path,
                                      std::size_t maxFileBytes = kXmlMaxFileBytes);

}  // namespace platform
