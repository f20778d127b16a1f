// The BMP structure check on files of a few bytes: run-length codes that set every pixel once and
// those that leave pixels unset, and the channels of 16-bit pixels.

#include "picture/bmp/bmp_structure.h"

#include "tests/picture/structure_samples.h"
#include "tests/support/bmp_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// Run-length codes that reach the last pixel pass, also when a delta or an end of line before the
// row is full passes pixels over (the browsers draw those transparent); codes that end early, a
// delta past the picture and a run past its row are refused, in both RLE kinds. Codes:
// a count and an index (RLE4: two alternating), or 0 and an escape (0 end of line, 1 end of
// bitmap, 2 delta by two bytes, 3 and more that many indexes, padded to an even count of bytes).
TEST(BmpStructure, RefusesRunLengthCodesThatLeavePixelsUnset)
{
    const std::string early = "its run-length codes end before its last pixel";
    const std::string skipped = "its run-length codes skip pixels";
    const std::string past = "a run goes past the end of its row";
    struct RleCase
    {
        const char *name;
        int compression; // 1: RLE8, 2: RLE4
        int width;
        int height;
        Bytes codes;
        std::string damage;
    };
    // clang-format off
    const RleCase cases[] = {
        {"RLE8 runs",                       1, 4, 2,  {4, 1, 0, 0, 4, 0, 0, 1},                   ""},
        {"RLE8 indexes as they are",        1, 3, 2,  {0, 3, 1, 0, 1, 0, 0, 0, 3, 1, 0, 1},       ""},
        {"RLE8 without its end of bitmap",  1, 4, 2,  {4, 1, 0, 0, 4, 0},                         ""},
        {"RLE8 ending in a null delta",     1, 4, 1,  {4, 1, 0, 2, 0, 0, 0, 1},                   ""},
        {"RLE8 of one row, then the end",  1, 16, 16, {16, 1, 0, 0, 0, 1},                        early},
        {"RLE8 ending with the file",       1, 4, 2,  {4, 1, 0, 0},                               early},
        {"RLE8 cut in its indexes",         1, 4, 1,  {0, 4, 1, 0},                               early},
        {"RLE8 delta within the picture",   1, 4, 2,  {2, 1, 0, 2, 2, 0, 0, 0, 4, 1, 0, 1},       ""},
        {"RLE8 delta to the next row",      1, 4, 2,  {2, 1, 0, 2, 1, 1, 1, 1, 0, 1},             ""},
        {"RLE8 delta past its row",         1, 4, 2,  {2, 1, 0, 2, 3, 0, 0, 0, 4, 1, 0, 1},       skipped},
        {"RLE8 delta past the end",         1, 4, 2,  {4, 1, 0, 2, 200, 200, 0, 1},               skipped},
        {"RLE8 early end of line",          1, 4, 2,  {2, 1, 0, 0, 4, 1, 0, 1},                   ""},
        {"RLE8 run past its row",           1, 4, 2,  {5, 1, 0, 0, 3, 1, 0, 1},                   past},
        {"RLE8 indexes past its row",       1, 2, 1,  {0, 3, 1, 1, 1, 0, 0, 1},                   past},
        {"RLE8 run below the last row",     1, 4, 1,  {4, 1, 0, 0, 4, 1, 0, 1},                   past},
        {"RLE4 runs",                       2, 5, 2,  {5, 0x01, 0, 0, 5, 0x10, 0, 1},             ""},
        {"RLE4 indexes, padded",            2, 5, 2,  {0, 5, 0x01, 0x01, 0x00, 0, 0, 0, 5, 0x11, 0, 1}, ""},
        {"RLE4 of one row, then the end",   2, 16, 16, {16, 0x11, 0, 0, 0, 1},                    early},
        {"RLE4 cut in its indexes",         2, 5, 1,  {0, 5, 0x01, 0x01},                         early},
        {"RLE4 delta",                      2, 5, 2,  {5, 0x11, 0, 2, 1, 1, 4, 0x11, 0, 1},       skipped},
        {"RLE4 early end of line",          2, 5, 2,  {4, 0x11, 0, 0, 5, 0x11, 0, 1},             ""},
        {"RLE4 run past its row",           2, 5, 2,  {6, 0x11, 0, 0, 4, 0x11, 0, 1},             past},
    };
    // clang-format on
    for (const RleCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BmpStructureDamage(RunLengthBmp(c.width, c.height, c.compression, c.codes)),
                  c.damage);
    }
}

TEST(BmpStructure, ReadsTheChannelsOfSixteenBitBmps)
{
    Bytes bmp = Changed(kBmp, 28, 16); // 16 bits a pixel, uncompressed: 5-5-5
    const auto plain = SixteenBitChannels(bmp);
    ASSERT_TRUE(plain);
    EXPECT_EQ((std::vector<int>{plain->red, plain->green, plain->blue, plain->alpha}),
              (std::vector<int>{5, 5, 5, 0}));
    // BITFIELDS with the 5-6-5 masks after the header.
    bmp = Changed(bmp, 30, 3);
    const Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0};
    std::copy(masks.begin(), masks.end(), bmp.begin() + 54);
    const auto fields = SixteenBitChannels(bmp);
    ASSERT_TRUE(fields);
    EXPECT_EQ((std::vector<int>{fields->red, fields->green, fields->blue, fields->alpha}),
              (std::vector<int>{5, 6, 5, 0}));
    EXPECT_FALSE(SixteenBitChannels(kBmp)); // 24 bits
}

} // namespace
} // namespace tesselka::test
