#pragma once

#include <cstdint>
#include <vector>

namespace tesselka::test {

// Crafted WebP files: still pictures encoded by libwebp, and animations assembled around them
// chunk by chunk.

// A still picture of `width` x `height` RGBA pixels (R, G, B, A bytes, row by row): lossless, or
// lossy at `quality` (0-100). libwebp leaves out the alpha when every pixel is opaque.
std::vector<std::uint8_t> WebpStill(int width, int height, const std::vector<std::uint8_t> &rgba,
                                    bool lossless, float quality = 75);

struct WebpFrame
{
    int x = 0; // even, as the container stores half the offset
    int y = 0;
    bool blend = true;
    std::vector<std::uint8_t> still; // a file of WebpStill: its image chunks become the frame's
};

// An animation on a canvas of `width` x `height` whose VP8X chunk says it has alpha when `alpha`
// is set, with an ANIM chunk of the background colour `background` (B, G, R, A bytes as a little-
// endian word) and the frames in order.
std::vector<std::uint8_t> WebpAnimation(int width, int height, bool alpha, std::uint32_t background,
                                        const std::vector<WebpFrame> &frames);

} // namespace tesselka::test
