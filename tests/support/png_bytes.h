#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {

// Crafted PNG files, every byte decided by the test: any colour type, bit depth and interlacing,
// with the chunks the test puts between the header and the image data.

struct PngChunk
{
    std::string type; // four letters
    std::vector<std::uint8_t> data;
};

struct PngLayout
{
    int width;
    int height;
    int bitDepth;  // 1, 2, 4, 8 or 16
    int colorType; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    std::vector<PngChunk> chunks; // after IHDR, before IDAT, in this order (PLTE, tRNS, gAMA, …)
};

// The samples a PNG of `layout` has: width * height pixels of one sample per channel each.
int PngChannels(int colorType);

// The PNG file: IHDR, `layout.chunks`, one IDAT of `samples` (row by row, channel by channel,
// each below 2^bitDepth; Adam7 passes when interlaced; filter type 0), IEND, with their CRCs.
std::vector<std::uint8_t> PngBytes(const PngLayout &layout,
                                   const std::vector<std::uint16_t> &samples);

// A chunk as it stands in a file: length, type, data, CRC-32.
std::vector<std::uint8_t> PngChunkBytes(const PngChunk &chunk);

} // namespace tesselka::test
