#pragma once

#include "engine/transparent_color.h"

#include <cstddef>
#include <cstdint>

namespace tesselka {

// c * a / 255 for bytes c and a, rounded as the common premultiplying formula (t + t / 256 + 128)
// / 256 rounds it: to the nearest integer but for two products (251 * 223 and 253 * 191), which
// it rounds down. Tables made before the decoders were our own were composed so, and a table
// does not change its bytes when its decoder changes.
constexpr std::uint32_t MultiplyByAlpha(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

// One channel c of alpha a over the background's channel b: the premultiplied colour plus the
// background that shows through, MultiplyByAlpha(c, a) + MultiplyByAlpha(b, 255 - a), which is at
// most 255. Over white (b = 255) the second term is exactly 255 - a, as pictures were always
// composed: MultiplyByAlpha(255, k) is k for every byte k.
constexpr std::uint32_t ComposedChannel(std::uint32_t c, std::uint32_t a, std::uint32_t b)
{
    return MultiplyByAlpha(c, a) + MultiplyByAlpha(b, 255 - a);
}

// Turns `count` pixels of R, G, B, A bytes (straight, not premultiplied alpha) into the engine's
// Color words in place, as `composition` says: an opaque pixel keeps its colour; a fully
// transparent one becomes kTransparent when the composition keeps those, else the background
// whatever colour it carries; every other one is composed channel by channel (ComposedChannel);
// the fourth byte becomes zero (1 for kTransparent).
void ComposeRgba(std::uint8_t *rgba, std::size_t count, const PixelComposition &composition);

// The Color word of one pixel of R, G, B and A bytes, composed as ComposeRgba composes it.
std::uint32_t ComposedWord(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                           const PixelComposition &composition);

} // namespace tesselka
