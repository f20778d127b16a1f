#pragma once

#include "engine/picture_sink.h"
#include "engine/transparent_color.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesselka {

// A decoded picture as the engine reads it: rows of 32-bit words in the Color layout (0x00BBGGRR,
// red in the low byte; the top byte is ignored but for the word kTransparent).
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

    // `word` with its top byte cleared; a held picture keeps its transparent pixels (kTransparent)
    // as they are.
    static std::uint32_t ColorOf(std::uint32_t word)
    {
        return word == kTransparent ? word : word & 0x00FFFFFFu;
    }

    // The colour at column x, row y in the Color layout, as ColorOf gives it.
    std::uint32_t ColorAt(int x, int y) const
    {
        return ColorOf(pixels[static_cast<std::ptrdiff_t>(y) * stride + x]);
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
