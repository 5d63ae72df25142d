// Where the display's window goes, and how long it stays.
#include <gtest/gtest.h>

#include "shipped/osd/osd_layout.h"

namespace {

using osd::Rect;
using osd::Size;

// Checks the pure arithmetic behind the display: where LayoutOsd puts window and text for a given
// text size, work area and DPI, how OsdAlpha runs over time, and which panel and edge colours go
// with a text colour. Expected values are built from the layout's own constants where possible, so
// changing a padding or margin does not break them.
TEST(OsdLayout, TheWindowFitsTheTextCentredLowOnTheWorkArea) {
    const Rect work{0, 0, 1920, 1040};
    const osd::OsdLayout layout = osd::LayoutOsd(Size{300, 40}, work, 96);
    EXPECT_EQ(layout.window.width(), 300 + 2 * osd::kPaddingX);
    EXPECT_EQ(layout.window.height(), 40 + 2 * osd::kPaddingY);
    EXPECT_EQ(layout.window.left + layout.window.width() / 2, 960);
    // The window's middle lies four fifths down the work area, here at 1040 * 4 / 5 = 832.
    EXPECT_EQ((layout.window.top + layout.window.bottom) / 2, 1040 * 4 / 5);
    EXPECT_EQ(layout.text,
              (Rect{osd::kPaddingX, osd::kPaddingY, osd::kPaddingX + 300, osd::kPaddingY + 40}));
}

TEST(OsdLayout, PaddingFollowsTheMonitorsDpi) {
    const osd::OsdLayout layout = osd::LayoutOsd(Size{600, 80}, Rect{0, 0, 3840, 2160}, 192);
    // 192 DPI is twice 96, so the padding doubles on both sides: 2 * 2 = 4 paddings in the width.
    EXPECT_EQ(layout.window.width(), 600 + 4 * osd::kPaddingX);
    EXPECT_EQ(layout.text.left, 2 * osd::kPaddingX);
    // 35 * 144 / 96 = 52.5, and the half goes up.
    EXPECT_EQ(osd::Scale(35, 144), 53);  // 52.5 rounded
}

TEST(OsdLayout, ASecondMonitorsWorkAreaHoldsTheWindow) {
    // This area starts at a negative x and a y of 200, so a layout that ignored the work area's
    // origin would fall outside it.
    const Rect work{-1280, 200, 0, 1224};
    const osd::OsdLayout layout = osd::LayoutOsd(Size{200, 30}, work, 96);
    EXPECT_GE(layout.window.left, work.left);
    EXPECT_LE(layout.window.right, work.right);
    EXPECT_GE(layout.window.top, work.top);
    EXPECT_LE(layout.window.bottom, work.bottom);
}

TEST(OsdLayout, ATextWiderThanTheScreenIsCutToTheWorkAreaLessItsMargins) {
    const Rect work{0, 0, 800, 600};
    const osd::OsdLayout layout = osd::LayoutOsd(Size{5000, 900}, work, 96);
    EXPECT_EQ(layout.window,
              (Rect{osd::kMargin, osd::kMargin, 800 - osd::kMargin, 600 - osd::kMargin}));
    // The text rectangle is relative to the window and has to shrink with it.
    EXPECT_LE(layout.text.right, layout.window.width());
    EXPECT_LE(layout.text.bottom, layout.window.height());
}

TEST(OsdAlpha, OpaqueForTheRecordsTimeThenFadingThenGone) {
    EXPECT_EQ(osd::OsdAlpha(0, 2000), osd::kOpaque);
    EXPECT_EQ(osd::OsdAlpha(1999, 2000), osd::kOpaque);
    EXPECT_EQ(osd::OsdAlpha(2000 + osd::kFadeMs / 2, 2000), osd::kOpaque / 2);
    // The end of the fade gives no value instead of an alpha of 0, which tells "gone" apart from
    // "transparent".
    EXPECT_EQ(osd::OsdAlpha(2000 + osd::kFadeMs, 2000), std::nullopt);
}

TEST(PanelColour, StandsApartFromTheText) {
    // Blue sits in the third byte and red in the lowest. Full blue still counts as dark, so the
    // choice does not rest on the largest channel.
    EXPECT_EQ(osd::PanelColour(0x00FF0000), 0x00F4F4F4u);  // blue text, light panel
    EXPECT_EQ(osd::PanelColour(0x0000FFFF), 0x00202020u);  // yellow text, dark panel
    EXPECT_EQ(osd::PanelColour(0x00FFFFFF), 0x00202020u);
    EXPECT_EQ(osd::PanelColour(0x00000000), 0x00F4F4F4u);
    EXPECT_EQ(osd::EdgeColour(0x00FF0000), 0x00A0A0A0u);
    EXPECT_EQ(osd::EdgeColour(0x00FFFFFF), 0x00707070u);
}

}  // namespace
