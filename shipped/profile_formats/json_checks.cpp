/*
 * Checks single JSON values and converts them to the types the configuration stores, throwing
 * InvalidFile through Refuse at the first one that does not fit. Callers extend the path with
 * Member and Element as they descend, and hand it to each check for the message. Unsigned does the
 * range check for Flag and NamedNumber, and NamedValue builds on NamedNumber. NameOrNumber and
 * HexText work the other way, from value to file.
 */
#include "shipped/profile_formats/json_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "engine/byte_image.h"
#include "platform/text_encoding.h"

namespace profile_formats {

// An empty path stands for the root of the file. This function does not return, so code after a
// failed check can rely on the condition.
void Refuse(const std::string& path, const std::string& problem) {
    throw InvalidFile(path.empty() ? "(file)" : path, problem);
}

// At the root no dot is written: "" and "keys" give "keys", while "profiles[0]" and "keys" give
// "profiles[0].keys".
std::string Member(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "." + std::string(name);
}

std::string Element(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

void CheckObject(const Json& value, const std::string& path,
                 std::initializer_list<std::string_view> allowed) {
    if (!value.is_object()) {
        Refuse(path, "an object is expected");
    }
    for (const auto& item : value.items()) {
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            Refuse(Member(path, item.key()), "unknown field");
        }
    }
}

std::uint64_t Unsigned(const Json& value, const std::string& path, std::uint64_t max) {
    // True for signed and unsigned integers but not for floating point, so 3.0 is refused.
    if (!value.is_number_integer()) {
        Refuse(path, "a whole number is expected");
    }
    // Reading each kind in its own type keeps values above the signed 64-bit range intact and lets
    // negative ones be recognised before the cast.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= max) {
            return n;
        }
    } else if (const auto n = value.get<std::int64_t>(); n >= 0) {
        if (static_cast<std::uint64_t>(n) <= max) {
            return static_cast<std::uint64_t>(n);
        }
    }
    Refuse(path, "out of range (0 to " + std::to_string(max) + ")");
}

// The number is returned as written, counted from 1; turning it into an index is left to the
// caller. A count of 0 refuses everything.
std::uint32_t Ordinal(const Json& value, const std::string& path, std::uint32_t count) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
        value.get<std::int64_t>() > count) {
        Refuse(path, "out of range (1 to " + std::to_string(count) + ")");
    }
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

std::uint32_t Flag(const Json& value, const std::string& path) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1u : 0u;
    }
    // A number is kept as it is, so 2 stays 2 and is not reduced to 1.
    return static_cast<std::uint32_t>(Unsigned(value, path, 0xFFFFFFFFu));
}

std::uint32_t HexNumber(const Json& value, const std::string& path, std::uint32_t max) {
    if (!value.is_string()) {
        Refuse(path, "a hexadecimal number such as \"0x1F\" is expected");
    }
    const auto& text = value.get_ref<const std::string&>();
    // Three to ten characters means "0x" with one to eight digits. With that settled, stoul below
    // can neither fail nor exceed 32 bits.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' ||
        (text[1] != 'x' && text[1] != 'X') ||
        !std::all_of(text.begin() + 2, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
        Refuse(path, "a hexadecimal number such as \"0x1F\" is expected");
    }
    const unsigned long n = std::stoul(text.substr(2), nullptr, 16);
    if (n > max) {
        Refuse(path, "out of range (up to " + HexText(max, 0) + ")");
    }
    return static_cast<std::uint32_t>(n);
}

std::u16string FieldText(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        Refuse(path, "a text is expected");
    }
    const auto text = platform::fromUtf8(value.get_ref<const std::string&>());
    if (!text) {
        Refuse(path, "not valid UTF-8");
    }
    // One unit of the field stays free. The length is in UTF-16 units, so a character outside the
    // basic plane counts as two.
    if (text->size() > engine::kTextUnits - 1) {
        Refuse(path, "too long (" + std::to_string(text->size()) + " UTF-16 units, at most " +
                         std::to_string(engine::kTextUnits - 1) + ")");
    }
    return *text;
}

std::uint8_t NamedValue(const Json& value, const std::string& path,
                        std::span<const ValueName> names) {
    // The limit of 0xFF makes a number fit the narrower type.
    return static_cast<std::uint8_t>(NamedNumber(value, path, names, 0xFF));
}

std::uint32_t NamedNumber(const Json& value, const std::string& path,
                          std::span<const ValueName> names, std::uint32_t max) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Names must match exactly, including case. A text that matches none is refused with the
        // list of known names and is not tried as a number.
        for (const ValueName& entry : names) {
            if (entry.name == text) {
                return entry.value;
            }
        }
        std::string known;
        for (const ValueName& entry : names) {
            known += (known.empty() ? "" : ", ") + std::string(entry.name);
        }
        Refuse(path, "unknown name \"" + text + "\" (known: " + known + ")");
    }
    return static_cast<std::uint32_t>(Unsigned(value, path, max));
}

// The first entry with the value wins. A value without a name is written as a number, a form that
// NamedNumber also reads.
Json NameOrNumber(std::uint32_t value, std::span<const ValueName> names) {
    for (const ValueName& entry : names) {
        if (entry.value == value) {
            return std::string(entry.name);
        }
    }
    return value;
}

std::string HexText(std::uint32_t value, int digits) {
    char text[16];
    // digits is a minimum width that leaves out the "0x": 31 gives "0x001F" with 4 and "0x1F" with
    // 0.
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace profile_formats
