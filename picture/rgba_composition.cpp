/*
 * Composes straight-alpha RGBA pixels over a background, in place. The word and the byte layout
 * agree on red in the low byte, so ComposedWord can run one pixel through ComposeRgba and join the
 * bytes by shifts, whatever the machine's byte order.
 */
#include "picture/rgba_composition.h"

#include <array>

namespace tesselka {

void ComposeRgba(std::uint8_t *rgba, std::size_t count, const PixelComposition &composition)
{
    const std::uint32_t b = composition.background;
    const std::uint32_t background[3] = {b & 0xFF, b >> 8 & 0xFF, b >> 16 & 0xFF};
    const bool keep = composition.keepTransparent;
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        const std::uint32_t a = rgba[3];
        if (a == 255) { // the common case: opaque pixels only lose their alpha byte
            rgba[3] = 0;
            continue;
        }
        if (a == 0) { // kTransparent's bytes, or the background (what the formula gives for a = 0)
            for (int channel = 0; channel < 3; ++channel)
                rgba[channel] = keep ? 0 : static_cast<std::uint8_t>(background[channel]);
            rgba[3] = keep ? 1 : 0;
            continue;
        }
        // The sum stays within a byte, so the cast loses nothing: c = 200, a = 128 over b = 255
        // gives 100 + 127 = 227.
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel]
                = static_cast<std::uint8_t>(ComposedChannel(rgba[channel], a, background[channel]));
        rgba[3] = 0;
    }
}

std::uint32_t ComposedWord(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                           const PixelComposition &composition)
{
    std::array<std::uint8_t, 4> rgba = {r, g, b, a};
    ComposeRgba(rgba.data(), 1, composition);
    return std::uint32_t{rgba[0]} | std::uint32_t{rgba[1]} << 8 | std::uint32_t{rgba[2]} << 16
        | std::uint32_t{rgba[3]} << 24;
}

} // namespace tesselka
