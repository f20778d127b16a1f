// The BMP decoder against Qt's reader, which the program used before it had its own: every BMP
// variant decodes to the pixels Qt's reader gives, composed and widened as the program did with
// them.

#include "picture/picture_decoder.h"
#include "tests/picture/program_oracle.h"
#include "tests/support/bmp_bytes.h"
#include "tests/support/decoded_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// Thirteen pixels leave rows that need padding at 1, 4, 8, 16 and 24 bits: at 24 bits, 39 bytes
// become 40.
constexpr int kWidth = 13;
constexpr int kHeight = 7;

// The defaults describe an uncompressed, bottom-up 24-bit file with the 40-byte header. The case
// tables fill the fields by position, so reordering them would change the cases' meaning.
struct BmpLayout
{
    int infoSize = 40;
    int bits = 24;
    int compression = 0;
    bool topDown = false;
    std::vector<std::uint32_t> masks; // red, green, blue (and alpha)
    int colors = 0;                   // palette entries written (biClrUsed), 0: all
};

// A BMP of the layout with patterned pixels (indices for a palette, raw words otherwise).
Bytes MakeBmp(const BmpLayout &l)
{
    // The 12-byte header has 16-bit sizes, three-byte palette entries and no fields for
    // compression, masks or palette length, so a layout using it must leave those at their
    // defaults.
    const bool os2 = l.infoSize == 12;
    const int paletteEntries = l.bits <= 8 ? (l.colors ? l.colors : 1 << l.bits) : 0;
    const int entrySize = os2 ? 3 : 4;
    // Only the 40-byte header is followed by separate masks, three for compression 3 and four for
    // 6. Larger headers hold them inside, already counted in infoSize; counting them again would
    // shift the pixel offset.
    const bool masksAfterHeader = l.infoSize == 40 && (l.compression == 3 || l.compression == 6);
    const int maskBytes = masksAfterHeader ? (l.compression == 6 ? 16 : 12) : 0;
    // Rows are rounded up to whole 32-bit words: 13 pixels of 1 bit give (13 + 31) / 32 * 4 = 4
    // bytes.
    const int stride = (kWidth * l.bits + 31) / 32 * 4;
    // Must equal the bytes written before the first row. Palette8 gives 14 + 40 + 0 + 256 * 4 =
    // 1078, Os2Palette1 gives 14 + 12 + 0 + 2 * 3 = 32.
    const auto dataAt
        = static_cast<std::uint32_t>(14 + l.infoSize + maskBytes + paletteEntries * entrySize);
    Bytes b = {'B', 'M'};
    Append(b, dataAt + static_cast<std::uint32_t>(stride * kHeight), 4);
    Append(b, 0, 4);
    Append(b, dataAt, 4);
    Append(b, static_cast<std::uint32_t>(l.infoSize), 4);
    if (os2) {
        Append(b, kWidth, 2);
        Append(b, kHeight, 2);
        Append(b, 1, 2);
        Append(b, static_cast<std::uint32_t>(l.bits), 2);
    } else {
        Append(b, kWidth, 4);
        // A negative height marks the first stored row as the top one. The rows below are written
        // in the same order either way, so the flag turns the expected picture upside down.
        Append(b, static_cast<std::uint32_t>(l.topDown ? -kHeight : kHeight), 4);
        Append(b, 1, 2);
        Append(b, static_cast<std::uint32_t>(l.bits), 2);
        Append(b, static_cast<std::uint32_t>(l.compression), 4);
        Append(b, static_cast<std::uint32_t>(stride * kHeight), 4);
        Append(b, 2835, 4);
        Append(b, 2835, 4);
        Append(b, static_cast<std::uint32_t>(l.colors), 4);
        Append(b, 0, 4);
        // The larger headers: the masks, then zeros (colour space, endpoints, gamma, intent…).
        const std::size_t headerEnd = 14 + static_cast<std::size_t>(l.infoSize);
        // With a 40-byte header the size is already 54 here and nothing is added. A 56-byte header
        // is filled exactly by the four masks; 108 and 124 go on to the zeros.
        for (std::size_t i = 0; i < 4 && b.size() < headerEnd; ++i)
            Append(b, i < l.masks.size() ? l.masks[i] : 0, 4);
        while (b.size() < headerEnd)
            b.push_back(0);
    }
    for (int i = 0; i < maskBytes / 4; ++i)
        Append(b,
               static_cast<std::size_t>(i) < l.masks.size() ? l.masks[static_cast<std::size_t>(i)]
                                                            : 0,
               4);
    for (int i = 0; i < paletteEntries; ++i) {
        const std::uint32_t c = Pattern(i, 3, 7);
        // Palette entries are stored blue, green, red.
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!os2)
            b.push_back(0x55); // the reserved byte, never alpha
    }
    for (int row = 0; row < kHeight; ++row) {
        Bytes line;
        // The bit buffer starts afresh for each row, as no byte is shared between rows.
        std::uint32_t bitBuffer = 0;
        int bitCount = 0;
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = Pattern(x, row, l.bits);
            if (l.bits <= 8) {
                // Indices up to twice the palette, so that some lie past it.
                const std::uint32_t index
                    = p % static_cast<std::uint32_t>(std::min(1 << l.bits, paletteEntries * 2));
                // The leftmost pixel takes the highest bits of a byte. Bits already written stay
                // in the buffer, but the cast to eight bits drops them.
                bitBuffer = bitBuffer << l.bits | index;
                bitCount += l.bits;
                while (bitCount >= 8) {
                    line.push_back(static_cast<std::uint8_t>(bitBuffer >> (bitCount - 8)));
                    bitCount -= 8;
                }
            } else {
                Append(line, p, l.bits / 8);
            }
        }
        // Leftover bits move to the high end of the last byte. At 1 bit, 13 pixels give one full
        // byte and 5 bits, which shift left by 3.
        if (bitCount > 0)
            line.push_back(static_cast<std::uint8_t>(bitBuffer << (8 - bitCount)));
        line.resize(static_cast<std::size_t>(stride), 0);
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

// The name becomes part of the test's name, so it must be unique and made of characters GoogleTest
// accepts there.
struct BmpCase
{
    const char *name;
    BmpLayout layout;
};

// clang-format off
const BmpCase kBmpCases[] = {
    {"Palette1", {40, 1, 0, false, {}, 0}},
    {"Palette4", {40, 4, 0, false, {}, 0}},
    {"Palette8", {40, 8, 0, false, {}, 0}},
    {"Palette8Short", {40, 8, 0, false, {}, 100}},
    {"Palette4Short", {40, 4, 0, false, {}, 5}},
    {"Palette8TopDown", {40, 8, 0, true, {}, 0}},
    {"Rgb24", {40, 24, 0, false, {}, 0}},
    {"Rgb24TopDown", {40, 24, 0, true, {}, 0}},
    {"Rgb32", {40, 32, 0, false, {}, 0}},
    {"Rgb16", {40, 16, 0, false, {}, 0}},
    {"Rgb16TopDown", {40, 16, 0, true, {}, 0}},
    {"Bitfields565", {40, 16, 3, false, {0xF800, 0x07E0, 0x001F}, 0}},
    {"Bitfields444", {40, 16, 3, false, {0x0F00, 0x00F0, 0x000F}, 0}},
    {"Bitfields32", {40, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0}},
    {"Bitfields32Swapped", {40, 32, 3, false, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0}},
    {"V4Rgb32", {108, 32, 0, false, {}, 0}},
    {"V4Alpha32", {108, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0}},
    {"V5Alpha32", {124, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0}},
    {"V5Alpha32TopDown", {124, 32, 3, true, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, 0}},
    {"V5Alpha16", {124, 16, 3, false, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0}},
    {"V5Palette8", {124, 8, 0, false, {}, 0}},
    {"V4Palette4", {108, 4, 0, false, {}, 0}},
    {"Os2Palette8", {12, 8, 0, false, {}, 0}},
    {"Os2Palette1", {12, 1, 0, false, {}, 0}},
    {"Os2Rgb24", {12, 24, 0, false, {}, 0}},
};
// clang-format on

class BmpOracle : public testing::TestWithParam<BmpCase>
{ };
TEST_P(BmpOracle, DecodesAsQtsReaderDid)
{
    const BmpLayout &l = GetParam().layout;
    // Holds the bit widths of red, green, blue and alpha for 16-bit files and stays empty for
    // other depths. Without masks the widths are 5, 5, 5, 0; otherwise they are the set bits of
    // each mask, so 0x07E0 gives 6. A nonempty mask list needs at least three entries.
    std::optional<std::array<int, 4>> sixteen;
    if (l.bits == 16) {
        if (l.masks.empty()) {
            sixteen = std::array<int, 4>{5, 5, 5, 0};
        } else {
            sixteen = std::array<int, 4>{std::popcount(l.masks[0]), std::popcount(l.masks[1]),
                                         std::popcount(l.masks[2]),
                                         l.masks.size() > 3 ? std::popcount(l.masks[3]) : 0};
        }
    }
    ExpectSamePixels(MakeBmp(l), sixteen);
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpOracle, testing::ValuesIn(kBmpCases),
                         [](const auto &row) { return std::string(row.param.name); });

// Layouts that Qt's reader refused ("Unable to read image data") and ours reads: ALPHABITFIELDS
// and the 56-byte header with its alpha mask. They decode as the same pixels in a V5 header do.
TEST(BmpOracle, DecodesLayoutsQtsReaderRefusedAsTheirV5Twins)
{
    const std::vector<std::uint32_t> masks32 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::vector<std::uint32_t> masks16 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    // The two layouts of a twin share depth, masks and row order, so MakeBmp writes identical
    // pixel bytes for both. Only the headers differ, and with them the pixel offset: 70 for each
    // first layout, 138 for V5.
    struct Twin
    {
        const char *name;
        BmpLayout layout, v5;
    };
    const Twin twins[] = {
        {"AlphaBitfields32", {40, 32, 6, false, masks32, 0}, {124, 32, 3, false, masks32, 0}},
        {"AlphaBitfields16", {40, 16, 6, false, masks16, 0}, {124, 16, 3, false, masks16, 0}},
        {"V3Alpha32", {56, 32, 3, false, masks32, 0}, {124, 32, 3, false, masks32, 0}},
    };
    for (const Twin &t : twins) {
        SCOPED_TRACE(t.name);
        int width = 0, height = 0;
        // Pins the refusal itself: if Qt's reader starts to accept such a layout, this fails and
        // the layout can join the direct comparison above.
        EXPECT_FALSE(QtWords(MakeBmp(t.layout), width, height, std::nullopt));
        EXPECT_EQ(DecodedPictureOf(MakeBmp(t.layout)).words, DecodedPictureOf(MakeBmp(t.v5)).words);
    }
}

TEST(BmpOracle, RunLengthCodesDecodeAsQtsReaderDid)
{
    // Runs, absolute runs (odd and even, padded) and ends of line that fill every pixel.
    const Bytes rle8
        = {3, 1, 0, 3, 0, 1, 1, 0, 0, 0, 5, 0, 1, 1, 0, 0, 2, 1, 0, 4, 1, 0, 1, 0, 0, 1};
    // Here a count is in pixels and each byte holds two: 3, 0x01 gives 0, 1, 0. An absolute run of
    // three takes two bytes with the last half unused, so it needs no further padding.
    const Bytes rle4 = {3, 0x01, 0, 3,    0x10, 0x10, 0,    0,    5, 0x11, 1, 0x00,
                        0, 0,    2, 0x10, 0,    3,    0x11, 0x00, 1, 0x01, 0, 1};
    ExpectSamePixels(RunLengthBmp(6, 3, 1, rle8), std::nullopt);
    ExpectSamePixels(RunLengthBmp(6, 3, 2, rle4), std::nullopt);
}

} // namespace
} // namespace tesselka::test
