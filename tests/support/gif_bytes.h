#pragma once

#include <cstdint>
#include <vector>

namespace tesselka::test {

// Crafted GIF files, encoded by giflib: a logical screen and its images, each with its own place,
// colour table, transparent index and interlacing.

struct GifImage
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> colors;  // a local table: R, G, B of 2, 4, … 256 entries; or none
    int transparent = -1;              // a graphic control extension with this index before it
    std::vector<std::uint8_t> indexes; // width * height, row by row as they are shown
};

struct GifLayout
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> colors; // the global table, as a local one; or none
    int background = 0;
    std::vector<GifImage> images;
};

std::vector<std::uint8_t> GifBytes(const GifLayout &layout);

} // namespace tesselka::test
