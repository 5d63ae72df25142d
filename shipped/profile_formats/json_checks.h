// Reading values out of the file with their checks: every refusal names
// the JSON path of the value and what is wrong with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shipped/profile_formats/value_names.h"

namespace profile_formats {

using Json = nlohmann::ordered_json;

class InvalidFile : public std::runtime_error {
  public:
    InvalidFile(const std::string& path, const std::string& problem)
        : std::runtime_error(path + ": " + problem) {}
};

[[noreturn]] void Refuse(const std::string& path, const std::string& problem);

std::string Member(const std::string& path, std::string_view name);
std::string Element(const std::string& path, std::size_t index);

// value must be an object whose members are all among allowed.
void CheckObject(const Json& value, const std::string& path,
                 std::initializer_list<std::string_view> allowed);
// A non-negative integer up to max.
std::uint64_t Unsigned(const Json& value, const std::string& path, std::uint64_t max);
// A number from 1 to count, as the file numbers profiles and modes.
std::uint32_t Ordinal(const Json& value, const std::string& path, std::uint32_t count);
// true/false, or a stored number up to 0xFFFFFFFF.
std::uint32_t Flag(const Json& value, const std::string& path);
// "0x" and up to eight hexadecimal digits, no larger than max.
std::uint32_t HexNumber(const Json& value, const std::string& path, std::uint32_t max);
// Text for a 260-unit field: at most 259 UTF-16 units.
std::u16string FieldText(const Json& value, const std::string& path);
// One of the names, or a number up to 255.
std::uint8_t NamedValue(const Json& value, const std::string& path,
                        std::span<const ValueName> names);
// One of the names, or a number up to max.
std::uint32_t NamedNumber(const Json& value, const std::string& path,
                          std::span<const ValueName> names, std::uint32_t max);

// The name of value in names, or the number itself.
Json NameOrNumber(std::uint32_t value, std::span<const ValueName> names);
std::string HexText(std::uint32_t value, int digits);

}  // namespace profile_formats
