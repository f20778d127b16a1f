#pragma once

#include <cstdint>
#include <vector>

namespace tesselka::test {

// Crafted BMP files, for the tests of what the loader makes of their pixel data.

// A BMP of `width` x `height` pixels (bottom row first) whose pixel data are the run-length
// `codes`: RLE8 (compression 1, 8 bits) or RLE4 (compression 2, 4 bits), with a palette of two
// colours: index 0 blue, index 1 red.
std::vector<std::uint8_t> RunLengthBmp(int width, int height, int compression,
                                       const std::vector<std::uint8_t> &codes);

// A BMP of 16 bits a pixel, 256 x 256 pixels stored top row first, whose pixel (x, y) is the
// pattern y * 256 + x: every pattern once. Uncompressed (5-5-5) when `masks` is empty, else
// BITFIELDS with the red, green and blue masks given.
std::vector<std::uint8_t> EveryPatternBmp(const std::vector<std::uint32_t> &masks);

} // namespace tesselka::test
