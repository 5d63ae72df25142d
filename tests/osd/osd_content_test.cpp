// Records as the display receives them, well-formed or not.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "companions/osd_text_record.h"
#include "shipped/osd/osd_content.h"

namespace {

using Bytes = std::vector<std::byte>;

// Turns text records into plain bytes, hands them to ReadOsdRecord and compares the content that
// comes back, or its absence. An untouched record from MakeOsdTextRecord gives the reference
// values. The parameterised cases start from such a record, spoil it through a small function and
// name the expected outcome, and the last test varies only the length of the byte block.
Bytes BytesOf(const companions::OsdTextRecord& record) {
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST(OsdContent, TheAgentsRecordShowsItsTextInItsColourAndSize) {
    const auto content = osd::ReadOsdRecord(BytesOf(companions::MakeOsdTextRecord(u" Work | M3")));
    ASSERT_TRUE(content);
    // An empty face name, this colour, height 35 and 2000 ms are what an unspoiled record carries;
    // the cases below expect them again in the fields they leave alone.
    EXPECT_EQ(*content, (osd::OsdContent{u" Work | M3", u"", 0x00FF0000, 35, 2000}));
}

struct Malformed {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing, and its signature
    // fixes the type behind their auto&.
    void (*spoil)(companions::OsdTextRecord&);
    // nullopt stands for a record that shows nothing at all.
    std::optional<osd::OsdContent> expected;
};

class MalformedRecord : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedRecord, ShowsNothingOrAClampedText) {
    companions::OsdTextRecord record = companions::MakeOsdTextRecord(u"Game");
    GetParam().spoil(record);
    EXPECT_EQ(osd::ReadOsdRecord(BytesOf(record)), GetParam().expected);
}

const std::u16string k255(255, u'x');

// Out-of-range fields are corrected one by one and the text still shows; only the empty text
// yields nothing. A colour loses its high byte, 0xFF00FF00 becoming 0x0000FF00. The 12 bytes
// copied for "Arial" are five letters and the terminator at two bytes each.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRecord,
    testing::Values(
        Malformed{"empty text", [](auto& r) { r.text[0] = u'\0'; }, std::nullopt},
        Malformed{"text without terminator: its 255 units",
                  [](auto& r) { std::fill(std::begin(r.text), std::end(r.text), u'x'); },
                  osd::OsdContent{k255, u"", 0x00FF0000, 35, 2000}},
        Malformed{"unterminated text ending in half a surrogate pair",
                  [](auto& r) {
                      std::fill(std::begin(r.text), std::end(r.text), u'x');
                      // Unit 254 is the last one read. A high surrogate there has no partner, so
                      // it is dropped and 254 units remain.
                      r.text[254] = u'\xD83D';
                  },
                  osd::OsdContent{std::u16string(254, u'x'), u"", 0x00FF0000, 35, 2000}},
        Malformed{"control characters kept on one line",
                  [](auto& r) {
                      // "Game" becomes G, newline, tab, e, and each control character turns into
                      // one space, hence the two spaces expected.
                      r.text[1] = u'\n';
                      r.text[2] = u'\t';
                  },
                  osd::OsdContent{u"G  e", u"", 0x00FF0000, 35, 2000}},
        Malformed{
            "font height 0 and 100000",
            [](auto& r) {
                r.fontSize = 0;
                r.durationMs = 100000;
            },
            osd::OsdContent{u"Game", u"", 0x00FF0000, osd::kMinFontHeight, osd::kMaxDurationMs}},
        Malformed{
            "font height 0xFFFFFFFF, duration 0",
            [](auto& r) {
                // Expecting the maximum shows that the height is taken as a large unsigned number;
                // read as -1 it would end at the minimum.
                r.fontSize = 0xFFFFFFFF;
                r.durationMs = 0;
            },
            osd::OsdContent{u"Game", u"", 0x00FF0000, osd::kMaxFontHeight, osd::kMinDurationMs}},
        Malformed{"colour with a high byte", [](auto& r) { r.colour = 0xFF00FF00; },
                  osd::OsdContent{u"Game", u"", 0x0000FF00, 35, 2000}},
        Malformed{"a face of its own", [](auto& r) { std::memcpy(r.faceName, u"Arial", 12); },
                  osd::OsdContent{u"Game", u"Arial", 0x00FF0000, 35, 2000}},
        Malformed{"face without terminator",
                  [](auto& r) { std::fill(std::begin(r.faceName), std::end(r.faceName), u'f'); },
                  osd::OsdContent{u"Game", std::u16string(255, u'f'), 0x00FF0000, 35, 2000}}),
    [](const testing::TestParamInfo<Malformed>& param) {
        std::string name;
        for (const char c : std::string(param.param.what)) {
            // Test names may hold only letters, digits and underscores, so "empty text" becomes
            // "empty_text". The cast is needed because isalnum is undefined for negative char
            // values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(OsdContent, ARecordOfAnyOtherSizeShowsNothing) {
    const Bytes whole = BytesOf(companions::MakeOsdTextRecord(u"Game"));
    for (const std::size_t size : {std::size_t{0}, std::size_t{512}, whole.size() - 1}) {
        EXPECT_FALSE(osd::ReadOsdRecord(std::span(whole).first(size))) << size;
    }
    Bytes longer = whole;
    // The first bytes still form a valid record, so the four extra ones alone must cause the
    // refusal.
    longer.resize(whole.size() + 4);
    EXPECT_FALSE(osd::ReadOsdRecord(longer));
}

}  // namespace
