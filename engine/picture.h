#pragma once

#include "engine/picture_sink.h"
#include "engine/transparent_color.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesselka {

// How the colour lies in a picture's 32-bit words; the top byte is ignored in both, but for the
// word kTransparent in the Color layout.
enum class PixelOrder {
    Color, // 0x00BBGGRR, the engine's own layout: red in the low byte, blue in the high byte
    Rgb32, // 0xAARRGGBB, the words of a decoder that keeps blue in the low byte
};

// A decoded picture as the engine reads it: rows of 32-bit words holding the colour in `order`.
// The words belong to whoever decoded the picture and `owner` keeps them alive. A run's decoder
// writes the Color plane itself (PictureSink); a Picture is for pictures held already (tests,
// benchmarks, tools), handed to a run with SendPicture.
struct Picture
{
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // words from the start of one row to the start of the next
    const std::uint32_t *pixels = nullptr;
    std::shared_ptr<const void> owner;
    PixelOrder order = PixelOrder::Color;

    // `word` in the Color layout, top byte cleared; a held picture in the Color layout keeps its
    // transparent pixels (kTransparent) as they are.
    static std::uint32_t ColorOf(std::uint32_t word, PixelOrder order)
    {
        if (order == PixelOrder::Color)
            return word == kTransparent ? word : word & 0x00FFFFFFu;
        return (word >> 16 & 0xFFu) | (word & 0xFF00u) | (word & 0xFFu) << 16;
    }

    // The colour at column x, row y in the Color layout, as ColorOf gives it.
    std::uint32_t ColorAt(int x, int y) const
    {
        return ColorOf(pixels[static_cast<std::ptrdiff_t>(y) * stride + x], order);
    }

    // A picture that owns its words, `width` words per row (tests, generated pictures).
    static Picture FromWords(int width, int height, std::vector<std::uint32_t> words);
};

// Hands a picture that is decoded already to `sink` as a decoder would: Begin, the rows in the
// Color layout (its transparent pixels composed as the sink's Composition says), RowsDone a few
// rows at a time. For hosts that hold their picture (tests,
// benchmarks). Lets what the sink throws pass.
void SendPicture(const Picture &picture, PictureSink &sink);

} // namespace tesselka
