// Where the display window goes, how big it is, and how it fades: plain
// arithmetic on sizes in pixels, every constant in pixels at 96 DPI.
#pragma once

#include <cstdint>
#include <optional>

namespace osd {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// value (pixels at 96 DPI) at dpi, rounded to nearest.
int Scale(int value, unsigned dpi);

inline constexpr int kPaddingX = 24;
inline constexpr int kPaddingY = 10;
// Kept free between the window and the edges of the work area.
inline constexpr int kMargin = 16;

struct OsdLayout {
    Rect window;  // in screen coordinates
    Rect text;    // in the window's client coordinates
    bool operator==(const OsdLayout&) const = default;
};

// The window around text (its measured size at dpi), centred across the
// work area of the foreground window's monitor and low on it, where a game
// seldom has what the player looks at; never larger than the work area
// less its margins (the text is then cut by the window).
OsdLayout LayoutOsd(Size text, Rect workArea, unsigned dpi);

// Opacity of a text shown elapsedMs ago for durationMs: full, then fading
// out over kFadeMs; nullopt once it is gone and the window is to be hidden.
inline constexpr std::uint8_t kOpaque = 230;
inline constexpr std::uint32_t kFadeMs = 400;
std::optional<std::uint8_t> OsdAlpha(std::uint64_t elapsedMs, std::uint32_t durationMs);

// A panel behind the text that the text's colour stands out from: light
// behind dark text, dark behind light text (0x00BBGGRR both).
std::uint32_t PanelColour(std::uint32_t textColour);
// The panel's edge, which sets it off from a window of the panel's own
// shade behind it.
std::uint32_t EdgeColour(std::uint32_t textColour);
inline constexpr int kEdgeWidth = 1;

}  // namespace osd
