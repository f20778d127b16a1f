// The GIF structure check on a file of a few bytes: the first image's LZW codes must give all of
// its pixels.

#include "picture/gif/gif_structure.h"

#include "tests/picture/structure_samples.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace tesselka::test {
namespace {

// The LZW codes of the first image must give all of its pixels: kGif's codes are a clear code,
// index 0 and the end code, one pixel. Stated 2 x 1 (screen and image), the same codes leave a
// pixel unset; a code past the table is impossible.
TEST(GifStructure, RefusesGifCodesThatEndBeforeTheLastPixel)
{
    constexpr std::size_t kScreenWidth = 6, kImageWidth = 32, kFirstCodes = 39;
    const Bytes twoWide = Changed(Changed(kGif, kScreenWidth, 2), kImageWidth, 2);
    EXPECT_EQ(GifStructureDamage(twoWide), "its image data ends before its last pixel");
    // Clear, index 0, then 7 where the table holds 6 codes.
    EXPECT_EQ(GifStructureDamage(Changed(twoWide, kFirstCodes, 0xC4)),
              "its image data holds an impossible code");
    // Clear, 0, then 6: the code the decoder is about to add (index 0 twice), three pixels.
    const Bytes threeWide = Changed(Changed(twoWide, kScreenWidth, 3), kImageWidth, 3);
    EXPECT_EQ(GifStructureDamage(Changed(threeWide, kFirstCodes, 0x84)), "");
}

} // namespace
} // namespace tesselka::test
