// How every decoder composes pixels that are not opaque: over white as pictures always were, over
// another background, or with fully transparent pixels kept as kTransparent.

#include "picture/picture_decoder.h"
#include "picture/rgba_composition.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/gif_bytes.h"
#include "tests/support/png_bytes.h"
#include "tests/support/webp_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The formula that composed every picture over white before a background could be chosen.
std::uint8_t OverWhiteAsBefore(std::uint32_t c, std::uint32_t a)
{
    return static_cast<std::uint8_t>(MultiplyByAlpha(c, a) + 255 - a);
}

// Over white the general formula gives the bytes of the old one for every colour and alpha, so
// that no table changes.
TEST(Composition, OverWhiteGivesTheBytesOfEveryPairAsBefore)
{
    const PixelComposition white;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            std::uint8_t rgba[4]
                = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                   static_cast<std::uint8_t>(c ^ 0x5A), static_cast<std::uint8_t>(a)};
            ComposeRgba(rgba, 1, white);
            const std::uint8_t expected[4]
                = {OverWhiteAsBefore(c, a), OverWhiteAsBefore(255 - c, a),
                   OverWhiteAsBefore(c ^ 0x5A, a), 0};
            ASSERT_EQ(std::vector<std::uint8_t>(rgba, rgba + 4),
                      std::vector<std::uint8_t>(expected, expected + 4))
                << "c " << c << ", a " << a;
        }
    }
}

// Over any background each channel is within one of the exact mix c * a / 255 + b * (255 - a) /
// 255 and never past 255; an alpha of 0 gives the background, one of 255 the colour.
TEST(Composition, MixesWithTheBackgroundByTheAlpha)
{
    for (const std::uint32_t b : {0u, 1u, 30u, 128u, 254u}) {
        const PixelComposition over{b * 0x010101u, false};
        for (std::uint32_t a = 0; a < 256; ++a) {
            for (std::uint32_t c = 0; c < 256; ++c) {
                const std::uint32_t word = ComposedWord(static_cast<std::uint8_t>(c), 0, 255,
                                                        static_cast<std::uint8_t>(a), over);
                const double exact = (c * a + b * (255.0 - a)) / 255.0;
                ASSERT_LE(std::abs(static_cast<double>(word & 0xFF) - exact), 1.0)
                    << "c " << c << ", a " << a << ", b " << b;
                ASSERT_LE(word, 0xFFFFFFu);
                if (a == 0) {
                    ASSERT_EQ(word, over.background);
                }
                if (a == 255) {
                    ASSERT_EQ(word & 0xFF, c);
                }
            }
        }
    }
}

TEST(Composition, KeepsOnlyFullyTransparentPixelsTransparent)
{
    const PixelComposition keep{0x000000, true};
    EXPECT_EQ(ComposedWord(9, 8, 7, 0, keep), kTransparent);
    EXPECT_EQ(ComposedWord(0, 0, 0, 1, keep), 0x000000u); // nearly transparent black is black
    EXPECT_EQ(ComposedWord(0, 0, 0, 255, keep), 0x000000u);
    EXPECT_EQ(ComposedWord(255, 255, 255, 1, {0xFFFFFF, true}), 0xFFFFFFu);
}

// Pixels 0, 1, 2 of each picture: fully transparent, half transparent (alpha 128) and opaque,
// where the format has them; (200, 100, 50) is the colour under the alpha, (10, 20, 30) the
// opaque one.
constexpr std::uint32_t kOpaque = 0x1E140A;
constexpr std::uint32_t kHalfOverWhite = 0x98B1E3; // 200, 100, 50 at 128: 227, 177, 152
constexpr std::uint32_t kHalfOverBlack = 0x193264; // 100, 50, 25
constexpr std::uint32_t kSky = 0xFFBF87;           // the chosen background, #87BFFF

struct FormatCase
{
    const char *name;
    Bytes file;
    // The words with the default composition (white), over black, with the transparent pixels
    // kept (over white), and kept over kSky.
    std::vector<std::uint32_t> overWhite, overBlack, kept, keptOverSky;
};

Bytes RgbaPng(int bitDepth)
{
    const std::uint16_t scale = bitDepth == 16 ? 257 : 1;
    std::vector<std::uint16_t> samples;
    for (const int v : {200, 100, 50, 0, 200, 100, 50, 128, 10, 20, 30, 255})
        samples.push_back(static_cast<std::uint16_t>(v * scale));
    return PngBytes({3, 1, bitDepth, 6, false, {}}, samples);
}

Bytes AlphaBmp()
{
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0};
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(40, 4);
    put(3, 4);
    put(static_cast<std::uint32_t>(-1), 4); // one row, top down
    put(1, 2);
    put(32, 2);
    put(6, 4); // ALPHABITFIELDS: the four masks after the header
    put(12, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(0, 4);
    for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        put(mask, 4);
    for (const std::uint32_t pixel : {0x00C86432u, 0x80C86432u, 0xFF0A141Eu}) // A R G B
        put(pixel, 4);
    file[2] = static_cast<std::uint8_t>(file.size());
    return file;
}

std::vector<FormatCase> FormatCases()
{
    const std::vector<std::uint32_t> all = {0xFFFFFF, kHalfOverWhite, kOpaque};
    const std::vector<std::uint32_t> black = {0x000000, kHalfOverBlack, kOpaque};
    const std::vector<std::uint32_t> kept = {kTransparent, kHalfOverWhite, kOpaque};
    std::vector<FormatCase> cases;
    cases.push_back({"PngRgba", RgbaPng(8), all, black, kept, {}});
    cases.push_back({"PngRgba16", RgbaPng(16), all, black, kept, {}});
    cases.push_back(
        {"PngPaletteAlpha",
         PngBytes({3,
                   1,
                   8,
                   3,
                   false,
                   {{"PLTE", {200, 100, 50, 200, 100, 50, 10, 20, 30}}, {"tRNS", {0, 128}}}},
                  {0, 1, 2}),
         all,
         black,
         kept,
         {}});
    cases.push_back({"PngColorKey",
                     PngBytes({2, 1, 8, 2, false, {{"tRNS", {0, 200, 0, 100, 0, 50}}}},
                              {200, 100, 50, 10, 20, 30}),
                     {0xFFFFFF, kOpaque},
                     {0x000000, kOpaque},
                     {kTransparent, kOpaque},
                     {}});
    cases.push_back({"WebpLossless",
                     WebpStill(3, 1, {200, 100, 50, 0, 200, 100, 50, 128, 10, 20, 30, 255}, true),
                     all,
                     black,
                     kept,
                     {}});
    cases.push_back({"BmpAlphaBitfields", AlphaBmp(), all, black, kept, {}});
    // A transparent index, and a screen one pixel wider than its image: the uncovered pixel is
    // transparent too.
    GifLayout gif{4, 1, {10, 20, 30, 200, 100, 50}, 0, {}};
    gif.images.push_back({0, 0, 3, 1, false, {}, 1, {1, 0, 0}});
    cases.push_back({"GifTransparentIndex",
                     GifBytes(gif),
                     {0xFFFFFF, kOpaque, kOpaque, 0xFFFFFF},
                     {0x000000, kOpaque, kOpaque, 0x000000},
                     {kTransparent, kOpaque, kOpaque, kTransparent},
                     {}});
    for (FormatCase &c : cases) {
        c.keptOverSky = c.kept;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            if (c.kept[i] == kHalfOverWhite)
                c.keptOverSky[i] = 0x9891A7; // 100 + 67, 50 + 95, 25 + 127: b * 127 / 255
        }
    }
    return cases;
}

class DecoderComposition : public testing::TestWithParam<FormatCase>
{ };

TEST_P(DecoderComposition, ComposesAsTheSinkAsks)
{
    const FormatCase &c = GetParam();
    const auto decoded = [&](const PixelComposition &composition) {
        return DecodedPictureOf(c.file, kPictureAllocationLimitMegabytes, composition).words;
    };
    EXPECT_EQ(decoded({}), c.overWhite);
    EXPECT_EQ(decoded({0x000000, false}), c.overBlack);
    EXPECT_EQ(decoded({0xFFFFFF, true}), c.kept);
    EXPECT_EQ(decoded({kSky, true}), c.keptOverSky);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderComposition, testing::ValuesIn(FormatCases()),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
