#include "shipped/osd/osd_layout.h"

#include <algorithm>

namespace osd {

int Scale(int value, unsigned dpi) {
    const long long scaled = static_cast<long long>(value) * dpi;
    return static_cast<int>((scaled + (scaled >= 0 ? 48 : -48)) / 96);
}

OsdLayout LayoutOsd(Size text, Rect workArea, unsigned dpi) {
    const int padX = Scale(kPaddingX, dpi);
    const int padY = Scale(kPaddingY, dpi);
    const int margin = Scale(kMargin, dpi);
    const int maxWidth = std::max(0, workArea.width() - 2 * margin);
    const int maxHeight = std::max(0, workArea.height() - 2 * margin);
    const int width = std::min(std::max(text.width, 0) + 2 * padX, maxWidth);
    const int height = std::min(std::max(text.height, 0) + 2 * padY, maxHeight);

    OsdLayout layout;
    layout.window.left = workArea.left + (workArea.width() - width) / 2;
    // The window's centre four fifths down, kept inside the margins.
    const int centreY = workArea.top + workArea.height() * 4 / 5;
    layout.window.top =
        std::clamp(centreY - height / 2, workArea.top + margin,
                   std::max(workArea.top + margin, workArea.bottom - margin - height));
    layout.window.right = layout.window.left + width;
    layout.window.bottom = layout.window.top + height;
    layout.text = Rect{std::min(padX, width), std::min(padY, height), std::max(width - padX, 0),
                       std::max(height - padY, 0)};
    return layout;
}

std::optional<std::uint8_t> OsdAlpha(std::uint64_t elapsedMs, std::uint32_t durationMs) {
    if (elapsedMs < durationMs) {
        return kOpaque;
    }
    const std::uint64_t fading = elapsedMs - durationMs;
    if (fading >= kFadeMs) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(kOpaque * (kFadeMs - fading) / kFadeMs);
}

std::uint32_t PanelColour(std::uint32_t textColour) {
    const std::uint32_t red = textColour & 0xFF;
    const std::uint32_t green = (textColour >> 8) & 0xFF;
    const std::uint32_t blue = (textColour >> 16) & 0xFF;
    // Perceived brightness, ITU-R BT.601 weights, out of 255000.
    const std::uint32_t brightness = red * 299 + green * 587 + blue * 114;
    return brightness > 128000 ? 0x00202020u : 0x00F4F4F4u;
}

std::uint32_t EdgeColour(std::uint32_t textColour) {
    return PanelColour(textColour) == 0x00202020u ? 0x00707070u : 0x00A0A0A0u;
}

}  // namespace osd
