// GIF files of every kind that matters for the first frame, encoded by giflib, decoded by
// DecodeGif and by Qt's GIF reader composed as the loader composed it: the same words.

#include "picture/gif/gif_decoder.h"
#include "tests/picture/oracle_comparison.h"
#include "tests/support/gif_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

struct GifCase
{
    const char *name;
    int screenWidth;
    int screenHeight;
    int globalColors; // entries of the global table; 0: none
    int background;
    int left; // the first image's place and size on the screen
    int top;
    int width;
    int height;
    bool interlaced;
    int transparent;     // its transparent index; -1: none
    int indexRange;      // its indexes drawn from 0 to this - 1 (past the table when larger)
    int localColors;     // entries of its own table; 0: none
    bool second = false; // a second image after the first, which must not show
};

// clang-format off
const GifCase kGifCases[] = {
    {"Global",                      23,  17,  256,  0,    0,   0,   23,  17,  false,  -1,  256,  0},
    {"IndexesPastTheTable",         23,  17,  4,    0,    0,   0,   23,  17,  false,  -1,  8,    0},
    {"LocalTable",                  23,  17,  16,   0,    0,   0,   23,  17,  false,  -1,  32,   32},
    {"Transparent",                 23,  17,  64,   0,    0,   0,   23,  17,  false,  5,   64,   0},
    {"TransparentPastTheTable",     23,  17,  8,    0,    0,   0,   23,  17,  false,  3,   16,   0},
    {"SmallerOnBackground",         23,  17,  16,   2,    3,   2,   9,   7,   false,  -1,  16,   0},
    {"SmallerBackgroundPastTable",  23,  17,  4,    200,  3,   2,   9,   7,   false,  -1,  4,    0},
    {"SmallerWithoutGlobalTable",   23,  17,  0,    1,    3,   2,   9,   7,   false,  -1,  16,   16},
    {"SmallerTransparent",          23,  17,  16,   2,    3,   2,   9,   7,   false,  1,   16,   0},
    {"Interlaced",                  23,  29,  32,   0,    0,   0,   23,  29,  true,   -1,  32,   0},
    {"InterlacedSmaller",           23,  29,  32,   3,    2,   5,   11,  19,  true,   -1,  32,   0},
    {"InterlacedTransparent",       23,  29,  32,   3,    2,   5,   11,  19,  true,   7,   32,   0},
    {"InterlacedSixRows",           9,   6,   8,    0,    0,   0,   9,   6,   true,   -1,  8,    0},
    {"InterlacedTwoRows",           9,   2,   8,    0,    0,   0,   9,   2,   true,   -1,  8,    0},
    {"Animated",                    23,  17,  16,   2,    0,   0,   23,  17,  false,  -1,  16,   0,   true},
    {"AnimatedSmallerFirst",        23,  17,  16,   2,    4,   4,   5,   5,   false,  0,   16,   0,   true},
    {"NoScreenSize",                0,   0,   16,   0,    2,   1,   7,   5,   false,  -1,  16,   0},
    {"OneColumn",                   1,   40,  2,    0,    0,   0,   1,   40,  false,  -1,  2,    0},
};
// clang-format on

std::vector<std::uint8_t> RandomBytes(std::mt19937 &random, std::size_t count, unsigned range)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t &b : bytes)
        b = static_cast<std::uint8_t>(random() % range);
    return bytes;
}

std::vector<std::uint8_t> GifFile(const GifCase &c)
{
    std::mt19937 random(static_cast<unsigned>(c.screenWidth * 31 + c.globalColors));
    GifLayout layout{c.screenWidth, c.screenHeight, {}, c.background, {}};
    if (c.globalColors > 0)
        layout.colors = RandomBytes(random, 3 * static_cast<std::size_t>(c.globalColors), 256);
    GifImage first{c.left, c.top, c.width, c.height, c.interlaced, {}, c.transparent, {}};
    if (c.localColors > 0)
        first.colors = RandomBytes(random, 3 * static_cast<std::size_t>(c.localColors), 256);
    first.indexes = RandomBytes(random, static_cast<std::size_t>(first.width * first.height),
                                static_cast<unsigned>(c.indexRange));
    layout.images.push_back(first);
    if (c.second) {
        GifImage second{0, 0, c.screenWidth, c.screenHeight, false, {}, -1, {}};
        second.indexes.assign(static_cast<std::size_t>(c.screenWidth * c.screenHeight), 1);
        layout.images.push_back(second);
    }
    return GifBytes(layout);
}

class GifAgainstQt : public testing::TestWithParam<GifCase>
{ };

TEST_P(GifAgainstQt, DecodesTheFirstFrameAsQtDid)
{
    const std::vector<std::uint8_t> file = GifFile(GetParam());
    ExpectDecodedAsQt(DecodeGif, file);
}

INSTANTIATE_TEST_SUITE_P(Variants, GifAgainstQt, testing::ValuesIn(kGifCases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
