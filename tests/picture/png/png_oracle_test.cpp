// Every kind of PNG, crafted byte by byte, decoded by DecodePng and by Qt's PNG reader composed
// as the loader composed it: the same words, pixel for pixel.

#include "picture/png/png_decoder.h"
#include "tests/picture/oracle_comparison.h"
#include "tests/support/png_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// Rows of the table below fill this by position and may stop early, so the order of the fields
// matters: one inserted in the middle would shift the values of longer rows.
struct PngCase
{
    // Becomes the last part of the test's name, so googletest needs it unique in the table and
    // made of letters, digits or underscores.
    const char *name;
    int colorType;
    // Bits of one sample, not of a pixel: Rgb16 has 48 bits a pixel.
    int bitDepth;
    bool interlaced = false;
    int paletteSize = 0;   // palette entries; fewer than the depth can index leaves some past it
    int alphaEntries = 0;  // palette entries with an alpha in tRNS
    bool colorKey = false; // a tRNS colour key, which every third pixel has
    bool gamma = false;    // a gAMA chunk of 1/2.2
    // Neither default side is a multiple of 8, so a row of 1-bit pixels ends inside a byte (37
    // bits take 5 bytes, 3 bits unused) and interlacing meets incomplete 8 x 8 blocks.
    int width = 37;
    int height = 29;
};

// clang-format off
const PngCase kPngCases[] = {
    {"Grey1",                0, 1},
    {"Grey2",                0, 2},
    {"Grey4",                0, 4},
    {"Grey8",                0, 8},
    {"Grey16",               0, 16},
    {"Grey1Key",             0, 1,  false, 0,   0,   true},
    {"Grey2Key",             0, 2,  false, 0,   0,   true},
    {"Grey8Key",             0, 8,  false, 0,   0,   true},
    {"Grey16Key",            0, 16, false, 0,   0,   true},
    {"Rgb8",                 2, 8},
    {"Rgb16",                2, 16, false, 0,   0,   false, false, 64, 64},
    {"Rgb8Key",              2, 8,  false, 0,   0,   true},
    {"Palette1",             3, 1,  false, 2},
    {"Palette2",             3, 2,  false, 4},
    {"Palette4",             3, 4,  false, 16},
    {"Palette8",             3, 8,  false, 256},
    {"Palette8Alpha",        3, 8,  false, 256, 200},
    {"Palette4Alpha",        3, 4,  false, 16,  5},
    {"Palette1OneEntry",     3, 1,  false, 1},
    {"Palette4PastEnd",      3, 4,  false, 9,   3},
    {"Palette8PastEnd",      3, 8,  false, 100},
    {"GreyAlpha8",           4, 8},
    {"GreyAlpha16",          4, 16, false, 0,   0,   false, false, 64, 64},
    {"Rgba8",                6, 8,  false, 0,   0,   false, false, 64, 64},
    {"Rgba16",               6, 16, false, 0,   0,   false, false, 128, 128},
    {"Rgb8Gamma",            2, 8,  false, 0,   0,   false, true},
    {"Rgba16Gamma",          6, 16, false, 0,   0,   false, true},
    {"InterlacedGrey1",      0, 1,  true},
    {"InterlacedGrey16",     0, 16, true},
    {"InterlacedPalette2",   3, 2,  true,  4},
    {"InterlacedPalette4",   3, 4,  true,  16,  7},
    {"InterlacedPalette8",   3, 8,  true,  256, 256},
    {"InterlacedRgb8",       2, 8,  true},
    {"InterlacedRgb8Key",    2, 8,  true,  0,   0,   true},
    {"InterlacedGreyAlpha8", 4, 8,  true},
    {"InterlacedRgba8",      6, 8,  true},
    {"InterlacedRgba16",     6, 16, true},
    {"InterlacedOnePixel",   6, 8,  true,  0,   0,   false, false, 1, 1},
    {"InterlacedThreeByTwo", 2, 16, true,  0,   0,   false, false, 3, 2},
    {"OnePixelWide",         6, 8,  false, 0,   0,   false, false, 1, 40},
};
// clang-format on

// The file of `c`: samples drawn from a fixed sequence, so that every run tests the same bytes.
std::vector<std::uint8_t> PngFile(const PngCase &c)
{
    // The standard fixes mt19937's output for a seed, unlike that of its distributions. Rows with
    // the same colour type and depth share a seed, so Rgb8 and InterlacedRgb8 hold the same
    // pixels.
    std::mt19937 random(static_cast<unsigned>(c.colorType * 100 + c.bitDepth));
    // Masks a draw to the depth: 15 for 4 bits. With a palette of 9 entries the indexes 9 to 15
    // then point past its end.
    const unsigned top = (1u << c.bitDepth) - 1;
    const auto sample = [&] { return static_cast<std::uint16_t>(random() & top); };
    PngLayout layout{c.width, c.height, c.bitDepth, c.colorType, c.interlaced, {}};
    const int channels = PngChannels(c.colorType);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(c.width * c.height * channels));
    for (std::uint16_t &s : samples)
        s = sample();
    // Drawn after the samples, so the size of the palette doesn't change the indexes. PLTE is
    // added before tRNS, the order the format requires.
    if (c.paletteSize > 0) {
        PngChunk palette{"PLTE", {}};
        for (int i = 0; i < 3 * c.paletteSize; ++i)
            palette.data.push_back(static_cast<std::uint8_t>(random()));
        layout.chunks.push_back(palette);
    }
    // Entries without an alpha here are opaque by the format: in Palette4Alpha entry 0 gets 0,
    // entry 1 gets 255, 2 to 4 are random, and 5 to 15 stay opaque.
    if (c.alphaEntries > 0) {
        PngChunk alpha{"tRNS", {}};
        for (int i = 0; i < c.alphaEntries; ++i) // the ends of the range among them
            alpha.data.push_back(static_cast<std::uint8_t>(i % 5 == 0       ? 0
                                                               : i % 5 == 1 ? 255
                                                                            : random()));
        layout.chunks.push_back(alpha);
    }
    // The key holds one value a channel, each stored in two bytes, high byte first, whatever the
    // depth: an 8-bit 0x9A becomes 00 9A.
    if (c.colorKey) {
        std::vector<std::uint16_t> key(static_cast<std::size_t>(channels));
        for (std::uint16_t &k : key)
            k = sample();
        PngChunk transparency{"tRNS", {}};
        for (const std::uint16_t k : key) {
            transparency.data.push_back(static_cast<std::uint8_t>(k >> 8));
            transparency.data.push_back(static_cast<std::uint8_t>(k));
        }
        layout.chunks.push_back(transparency);
        // Random 8-bit RGB pixels would match the key about once in 16 million, so pixels 0, 3, 6
        // and so on are overwritten with it.
        for (std::size_t pixel = 0; pixel < samples.size() / key.size(); pixel += 3)
            for (std::size_t k = 0; k < key.size(); ++k)
                samples[pixel * key.size() + k] = key[k];
    }
    // The format wants gAMA before PLTE; adding it last breaks no order because the rows with
    // gamma have no palette.
    if (c.gamma)
        layout.chunks.push_back({"gAMA", {0, 0, 0xB1, 0x8F}}); // 45455: 1/2.2
    return PngBytes(layout, samples);
}

class PngAgainstQt : public testing::TestWithParam<PngCase>
{ };

TEST_P(PngAgainstQt, DecodesThePixelsQtDecoded)
{
    const std::vector<std::uint8_t> file = PngFile(GetParam());
    ExpectDecodedAsQt(DecodePng, file);
}

INSTANTIATE_TEST_SUITE_P(Variants, PngAgainstQt, testing::ValuesIn(kPngCases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
