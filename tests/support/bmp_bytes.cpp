/*
 * Builds small BMP files in memory: one helper writes the 14-byte file header and 40-byte info
 * header, and each builder then appends its palette or masks and its pixel data. The header states
 * where the pixel data start before anything follows it, so what a builder puts in between must
 * add up to the offset it passed.
 */
#include "tests/support/bmp_bytes.h"

namespace tesselka::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Least significant byte first, as BMP stores its numbers: 40 in 4 bytes gives 28 00 00 00.
void Append(Bytes &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The file header and a 40-byte info header, for pixel data of `dataSize` bytes at `dataAt`.
Bytes Headers(int width, int height, int bits, int compression, std::uint32_t dataAt,
              std::size_t dataSize, int colors)
{
    Bytes b = {'B', 'M'};
    Append(b, dataAt + static_cast<std::uint32_t>(dataSize), 4);
    Append(b, 0, 4);
    Append(b, dataAt, 4);
    Append(b, 40, 4);
    Append(b, static_cast<std::uint32_t>(width), 4);
    Append(b, static_cast<std::uint32_t>(height), 4);
    Append(b, 1, 2);
    Append(b, static_cast<std::uint32_t>(bits), 2);
    Append(b, static_cast<std::uint32_t>(compression), 4);
    Append(b, static_cast<std::uint32_t>(dataSize), 4);
    Append(b, 2835, 4); // 72 dots an inch
    Append(b, 2835, 4);
    Append(b, static_cast<std::uint32_t>(colors), 4);
    Append(b, 0, 4);
    return b;
}

} // namespace

Bytes RunLengthBmp(int width, int height, int compression, const Bytes &codes)
{
    Bytes b = Headers(width, height, compression == 1 ? 8 : 4, compression, 14 + 40 + 8,
                      codes.size(), 2);
    const Bytes colors = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}; // B, G, R, 0 each
    b.insert(b.end(), colors.begin(), colors.end());
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

Bytes EveryPatternBmp(const std::vector<std::uint32_t> &masks)
{
    const auto dataAt = static_cast<std::uint32_t>(14 + 40 + 4 * masks.size());
    // The negative height, written as 0xFFFFFF00, marks rows stored top down. A row takes 512
    // bytes, a multiple of 4, so it needs no padding.
    Bytes b = Headers(256, -256, 16, masks.empty() ? 0 : 3, dataAt, 256 * 256 * 2, 0);
    for (std::uint32_t mask : masks)
        Append(b, mask, 4);
    for (std::uint32_t pattern = 0; pattern < 65536; ++pattern)
        Append(b, pattern, 2);
    return b;
}

} // namespace tesselka::test
