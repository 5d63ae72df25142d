/*
 * Converts bytes to hexadecimal text and back, and finds where two byte images differ. ToHex
 * writes lower case and FromHex takes either case, so a round trip gives the same bytes.
 * DifferingRuns copies the differing bytes out with their offsets, so its result does not depend
 * on the spans afterwards.
 */
#include "shipped/profile_formats/hex_bytes.h"

#include <cstdint>

namespace profile_formats {

namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Runs closer than this are joined, so that a field with a few zero bytes
// inside stays one run.
constexpr std::size_t kJoinGap = 8;

}  // namespace

std::string ToHex(std::span<const std::byte> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::byte b : bytes) {
        const auto v = std::to_integer<unsigned>(b);
        text.push_back(kDigits[v >> 4]);
        text.push_back(kDigits[v & 0xF]);
    }
    return text;
}

std::optional<std::vector<std::byte>> FromHex(std::string_view text) {
    // The loop reads digits in pairs, so an odd length would run past the end. Empty text is valid
    // and gives an empty vector.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = DigitValue(text[i]);
        const int low = DigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::byte>(high * 16 + low));
    }
    return bytes;
}

std::vector<ByteRun> DifferingRuns(std::span<const std::byte> wanted,
                                   std::span<const std::byte> built) {
    std::vector<ByteRun> runs;
    std::size_t i = 0;
    while (i < wanted.size()) {
        if (wanted[i] == built[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        std::size_t lastDiff = i;
        // The distance is counted from the last differing byte. Differences at offsets 0 and 8
        // share a run, while those at 0 and 9 become two.
        while (end < wanted.size() && end - lastDiff <= kJoinGap) {
            if (wanted[end] != built[end]) {
                lastDiff = end;
            }
            ++end;
        }
        // The run stops at its last differing byte; equal bytes scanned beyond it are left out and
        // passed over again from the new i.
        const auto run = wanted.subspan(i, lastDiff + 1 - i);
        runs.push_back({i, {run.begin(), run.end()}});
        i = lastDiff + 1;
    }
    return runs;
}

}  // namespace profile_formats
