// The XML reader on pugixml, for untrusted files: no DTD processing (pugixml
// skips a DOCTYPE and never expands entities it does not define itself, so a
// declared entity stays literal text and no external entity is ever read).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <vector>

#include "file_paths.h"
#include "platform/text_encoding.h"
#include "platform/xml.h"

namespace platform {

namespace {

// At most limit + 1 bytes, so that a file over the limit is recognised
// without reading all of it.
std::optional<std::vector<unsigned char>> readLimited(const std::filesystem::path& path,
                                                      std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    std::vector<char> chunk(4096);
    while (bytes.size() <= limit && file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        bytes.insert(bytes.end(), reinterpret_cast<unsigned char*>(chunk.data()),
                     reinterpret_cast<unsigned char*>(chunk.data()) + got);
    }
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// UTF-8 (with or without its byte-order mark) or UTF-16 with a byte-order
// mark; anything else is refused rather than guessed.
std::optional<std::string> asUtf8(const std::vector<unsigned char>& bytes) {
    const std::span<const unsigned char> all(bytes);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return utf16BytesToUtf8(all.subspan(2), false);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return utf16BytesToUtf8(all.subspan(2), true);
    }
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        start = 3;
    }
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    if (!fromUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

// Depth of the deepest element, counting the root as 1; stops counting once
// past limit. Iterative: the tree may be deep.
std::size_t elementDepth(const pugi::xml_node& root, std::size_t limit) {
    std::size_t deepest = 0;
    std::vector<std::pair<pugi::xml_node, std::size_t>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit) {
            return deepest;
        }
        for (const pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element) {
                pending.emplace_back(child, depth + 1);
            }
        }
    }
    return deepest;
}

// Only called on trees within kXmlMaxDepth, so the recursion is bounded.
std::optional<XmlElement> convert(const pugi::xml_node& node) {
    XmlElement element;
    auto name = fromUtf8(node.name());
    if (!name) {
        return std::nullopt;
    }
    element.name = std::move(*name);
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            auto text = fromUtf8(child.value());
            if (!text) {
                return std::nullopt;
            }
            element.text += *text;
        } else if (child.type() == pugi::node_element) {
            auto converted = convert(child);
            if (!converted) {
                return std::nullopt;
            }
            element.children.push_back(std::move(*converted));
        }
    }
    return element;
}

}  // namespace

std::optional<XmlElement> loadXmlFile(std::u16string_view path, std::size_t maxFileBytes) {
    const auto bytes = readLimited(sim::detail::hostPath(path), maxFileBytes);
    if (!bytes || bytes->empty() || bytes->size() > maxFileBytes) {
        return std::nullopt;
    }
    const auto text = asUtf8(*bytes);
    if (!text) {
        return std::nullopt;
    }
    // parse_default leaves the DOCTYPE unread and expands only the predefined
    // and numeric character references. Fragment mode keeps text outside the
    // root element, which a document must not have (checked below).
    constexpr unsigned kOptions =
        (pugi::parse_default & ~pugi::parse_doctype) | pugi::parse_fragment;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text->data(), text->size(), kOptions, pugi::encoding_utf8);
    if (!parsed) {
        return std::nullopt;
    }
    // Exactly one root element and no character data beside it.
    pugi::xml_node root;
    for (const pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_element) {
            if (root) {
                return std::nullopt;
            }
            root = child;
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            return std::nullopt;
        }
    }
    if (!root || elementDepth(root, kXmlMaxDepth) > kXmlMaxDepth) {
        return std::nullopt;
    }
    return convert(root);
}

}  // namespace platform
