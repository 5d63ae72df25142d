// The record the on-screen display program receives by WM_COPYDATA: a
// 1044-byte little-endian byte image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace companions {

inline constexpr std::size_t kOsdTextUnits = 256;

#pragma pack(push, 1)
struct OsdTextRecord {
    char16_t text[kOsdTextUnits];  // NUL-terminated
    std::uint32_t value0;          // always 0
    std::uint32_t durationMs;      // always 2000
    std::uint32_t value2;          // always 0
    std::uint32_t colour;          // always 0x00FF0000
    std::uint32_t fontSize;        // always 35
    char16_t faceName[kOsdTextUnits];
};
#pragma pack(pop)

static_assert(sizeof(OsdTextRecord) == 1044);
static_assert(offsetof(OsdTextRecord, text) == 0);
static_assert(offsetof(OsdTextRecord, value0) == 512);
static_assert(offsetof(OsdTextRecord, durationMs) == 516);
static_assert(offsetof(OsdTextRecord, value2) == 520);
static_assert(offsetof(OsdTextRecord, colour) == 524);
static_assert(offsetof(OsdTextRecord, fontSize) == 528);
static_assert(offsetof(OsdTextRecord, faceName) == 532);

// The record for text with the fixed numbers and face "System". A text
// longer than 255 units is cut to 255, or 254 where unit 255 would split a
// surrogate pair; the units after the NUL are zero.
OsdTextRecord MakeOsdTextRecord(std::u16string_view text) noexcept;

}  // namespace companions
