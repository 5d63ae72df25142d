/*
 * Takes a file from bytes to JSON and from JSON back to text. FileText settles the encoding,
 * ParseJson reads its result while tracking the path for duplicate keys, and Layout writes a value
 * through the recursive Write. Encoding and syntax failures are thrown as NotJson, a duplicate key
 * as plain InvalidFile with its path.
 */
#include "shipped/profile_formats/json_text.h"

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "platform/text_encoding.h"

namespace profile_formats {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto text = platform::utf16BytesToUtf8(std::span(data, bytes.size()), bigEndian);
    if (!text) {
        throw NotJson("broken UTF-16 text; save it as UTF-8");
    }
    return std::move(*text);
}

// Where the parser stands, for naming the path of a duplicate key.
struct Level {
    bool list = false;
    std::string path;
    // The key read last, which names the next child; used only for objects.
    std::string key;
    // The position of the next child; used only for lists.
    std::size_t index = 0;
    // The keys met so far in this one object, so the same key in a nested object is no duplicate.
    std::set<std::string> keys;
};

// Not a plain query: in a list it also moves the index on, so it must be called exactly once per
// element. In a list at "x", the first call gives "x[0]" and the second "x[1]".
std::string ChildPath(std::vector<Level>& levels) {
    if (levels.empty()) {
        return "";
    }
    Level& top = levels.back();
    return top.list ? Element(top.path, top.index++) : Member(top.path, top.key);
}

// An empty list or object inside also counts as structured, so an object holding one is spread
// over several lines.
bool OfPlainValues(const Json& value) {
    return value.is_object() && !value.empty() &&
           std::none_of(value.begin(), value.end(),
                        [](const Json& v) { return v.is_structured(); });
}

// depth is the level of value itself. The caller has already written the indent in front of it, so
// only children and the closing bracket are indented here.
void Write(const Json& value, int depth, bool inList, bool ascii, std::string& out) {
    const auto dump = [ascii](const Json& v) { return v.dump(-1, ' ', ascii); };
    // Empty lists and objects come out as [] and {}, without line breaks.
    if (!value.is_structured() || value.empty()) {
        out += dump(value);
        return;
    }
    if (inList && OfPlainValues(value)) {
        out += "{";
        const char* separator = "";
        for (const auto& item : value.items()) {
            // The key goes through dump as well, to get its quotes and escapes.
            out += separator + dump(Json(item.key())) + ": " + dump(item.value());
            separator = ", ";
        }
        out += "}";
        return;
    }
    // Two spaces per level: children of the root get 2, those one level down 4.
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += value.is_array() ? "[\n" : "{\n";
    bool first = true;
    for (const auto& item : value.items()) {
        out += first ? "" : ",\n";
        first = false;
        out += inner;
        if (value.is_object()) {
            out += dump(Json(item.key())) + ": ";
        }
        Write(item.value(), depth + 1, value.is_array(), ascii, out);
    }
    out += "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ');
    out += value.is_array() ? "]" : "}";
}

}  // namespace

std::string FileText(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) {
        return std::string(bytes.substr(kUtf8Mark.size()));
    }
    if (bytes.starts_with(kUtf16LeMark)) {
        return FromUtf16(bytes.substr(kUtf16LeMark.size()), false);
    }
    if (bytes.starts_with(kUtf16BeMark)) {
        return FromUtf16(bytes.substr(kUtf16BeMark.size()), true);
    }
    // JSON text starts with plain characters; a zero byte among the first
    // two is UTF-16 that lost its mark.
    if (bytes.substr(0, 2).find('\0') != std::string_view::npos) {
        throw NotJson("UTF-16 text without a byte-order mark; save it as UTF-8");
    }
    return std::string(bytes);
}

Json ParseJson(std::string_view text) {
    std::vector<Level> levels;
    const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start: {
                Level level;
                level.list = event == Json::parse_event_t::array_start;
                level.path = ChildPath(levels);
                levels.push_back(std::move(level));
                break;
            }
            case Json::parse_event_t::key: {
                Level& top = levels.back();
                top.key = parsed.get<std::string>();
                if (!top.keys.insert(top.key).second) {
                    // InvalidFile is not a Json::exception, so it passes the catch below unchanged
                    // and keeps its path.
                    Refuse(Member(top.path, top.key), "appears twice in one object");
                }
                break;
            }
            case Json::parse_event_t::value:
                // The path is not needed; the call counts a plain element so that later ones in
                // the list get the right index.
                ChildPath(levels);
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                levels.pop_back();
                break;
        }
        // True keeps the parsed value; false would drop it from the result.
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), watch);
    } catch (const Json::exception& bad) {
        throw NotJson(bad.what());
    }
}

std::string Layout(const Json& value, bool asciiOnly) {
    std::string out;
    // The root counts as not in a list, so even an object of plain values is spread over lines
    // there.
    Write(value, 0, false, asciiOnly, out);
    out += "\n";
    return out;
}

}  // namespace profile_formats
