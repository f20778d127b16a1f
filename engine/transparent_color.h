#pragma once

#include <cstdint>

namespace tesselka {

// The Color value of a pixel that is kept transparent: a cell without BGCOLOR, through which the
// page shows. It lies outside the 24 bits of every opaque colour (0x00BBGGRR), so that the merges
// and the exact tiling, which compare colours for equality, join transparent pixels with each
// other and never with an opaque one. As bytes in memory (little-endian) it is 0, 0, 0, 1: a
// decoder that writes RGBA bytes writes it as black with a fourth byte of 1.
inline constexpr std::uint32_t kTransparent = 0x01000000u;

// How a decoder turns pixels that are not opaque into Color words: each is composed over
// `background` (0x00BBGGRR); with keepTransparent, a fully transparent one becomes kTransparent
// instead. The default composes over white, as pictures were always composed.
struct PixelComposition
{
    std::uint32_t background = 0xFFFFFFu;
    bool keepTransparent = false;

    // The word of a fully transparent pixel.
    std::uint32_t TransparentWord() const { return keepTransparent ? kTransparent : background; }
    bool operator==(const PixelComposition &) const = default;
};

} // namespace tesselka
