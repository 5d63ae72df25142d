/*
 * Converts between UTF-16 and UTF-8 one code point at a time. The conversions out of UTF-16 share
 * decodeUtf16, which joins surrogate pairs and hands each code point to appendUtf8; they differ in
 * how a unit is fetched and in whether an unpaired surrogate is replaced or ends the conversion.
 * fromUtf8 goes the other way and refuses malformed input as a whole, never giving a partial text.
 */
#include "platform/text_encoding.h"

#include <cstdint>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t c) {
    auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits go into the lead byte, then six bits into
        // each following one.
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Twenty bits remain, ten for each half: U+1F600 leaves 0xF600, which splits into D83D and
        // DE00.
        const char32_t v = c - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
}

// Decodes UTF-16 units; an unpaired surrogate becomes U+FFFD or fails the
// whole decoding.
template <class Units, class Emit>
bool decodeUtf16(const Units& units, std::size_t count, bool replaceUnpaired, Emit emit) {
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = units(i);
        // The bound is tested before the next unit is read. A high half followed by anything but a
        // low half counts as unpaired, and the next unit is then decoded on its own.
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units(i + 1))) {
            emit(0x10000 + ((unit - 0xD800) << 10) + (units(i + 1) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            if (!replaceUnpaired) {
                return false;
            }
            emit(kReplacement);
        } else {
            emit(unit);
        }
    }
    return true;
}

}  // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    decodeUtf16([text](std::size_t i) { return static_cast<char32_t>(text[i]); }, text.size(), true,
                [&out](char32_t c) { appendUtf8(out, c); });
    return out;
}

std::optional<std::string> toUtf8Exact(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    if (!decodeUtf16([text](std::size_t i) { return static_cast<char32_t>(text[i]); }, text.size(),
                     false, [&out](char32_t c) { appendUtf8(out, c); })) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::u16string> fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
            // The smallest code that needs two bytes: C0 80 decodes to 0 and is refused below, so
            // a character has one accepted form.
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end is refused before its missing bytes are read.
        if (length > text.size() - i) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Four bytes can reach past Unicode: F4 90 80 80 gives 0x110000. Surrogates are refused
        // too, since as UTF-16 units they could pair up with a neighbour into another character.
        if (code < minimum || code > 0x10FFFF || isHighSurrogate(code) || isLowSurrogate(code)) {
            return std::nullopt;
        }
        appendUtf16(out, code);
        i += length;
    }
    return out;
}

// An odd byte count or an unpaired surrogate gives nullopt, empty input an empty string. The
// caller names the byte order; a leading byte order mark is converted like any other unit.
std::optional<std::string> utf16BytesToUtf8(std::span<const unsigned char> bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit = [bytes, bigEndian](std::size_t i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    if (!decodeUtf16(unit, bytes.size() / 2, false, [&out](char32_t c) { appendUtf8(out, c); })) {
        return std::nullopt;
    }
    return out;
}

}  // namespace platform
