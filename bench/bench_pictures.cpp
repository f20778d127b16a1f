/*
 * Computes synthetic pictures whose colours follow from the coordinates, the size, the kind and
 * the percentage alone, so that the same arguments give the same picture on each run. What looks
 * random comes from hashing a pixel's or block's number, with no generator state to seed. Colours
 * are 0x00BBGGRR words, filled row by row and handed to the Picture. The BMP writer reads them
 * back through ColorAt and builds the whole file in memory before it opens the output.
 */
#include "bench_pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace tesselka::bench {

namespace {

// Each step can be undone (a shift with xor, or a multiplication by an odd number modulo 2^32), so
// different inputs never share a result. Zero stays zero.
std::uint32_t Hash(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

void PutLittleEndian(std::vector<char> &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

Picture MakePicture(Kind kind, int width, int height, int percent)
{
    // Only the lattice uses this. The floor of 2 also keeps a percentage of 0 from becoming a
    // division by zero below.
    const int every = std::max(2, percent);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::uint32_t>(x);
            const auto uy = static_cast<std::uint32_t>(y);
            std::uint32_t color;
            if (kind == Kind::Photo) {
                // The mask leaves four bits a channel, so the xor keeps the gradient's upper four:
                // at x = 2000 of 4000 the red is 127 (0x7F) and ends up between 0x70 and 0x7F.
                const std::uint32_t noise
                    = Hash(uy * static_cast<std::uint32_t>(width) + ux) & 0x0F0F0F;
                color = ((ux * 255 / static_cast<std::uint32_t>(width)) << 16
                         | (uy * 255 / static_cast<std::uint32_t>(height)) << 8 | 0x80)
                    ^ noise;
            } else if (kind == Kind::Dots || kind == Kind::Noise) {
                const std::uint32_t chance = kind == Kind::Noise ? 50 : static_cast<std::uint32_t>(percent);
                const bool white = Hash(uy * static_cast<std::uint32_t>(width) + ux) % 100 < chance;
                color = white ? 0xFFFFFF : 0;
            } else if (kind == Kind::Lattice) {
                color = x % every == 0 && y % every == 0 ? 0xFFFFFF : 0;
            } else {
                // Blocks are 64 wide and 48 high. The factor 1000 keeps their numbers apart while
                // a row has at most 1000 blocks.
                const std::uint32_t block = Hash((uy / 48) * 1000 + ux / 64) % 8;
                const bool band = ((ux + uy) / 40) % 5 == 0;
                color = band ? 0xFFFFFF : 0x203040U * (block + 1);
            }
            // The eighth flat colour overflows 24 bits: 0x203040 * 8 is 0x1018200, stored as
            // 0x018200.
            words[static_cast<std::size_t>(y) * width + x] = color & 0xFFFFFF;
        }
    }
    return Picture::FromWords(width, height, std::move(words));
}

// The comparison is case-sensitive, and `kind` is left as it was when no name matches.
bool KindNamed(const char *name, Kind &kind)
{
    const struct
    {
        const char *name;
        Kind kind;
    } kKinds[] = {{"photo", Kind::Photo}, {"flat", Kind::Flat}, {"dots", Kind::Dots},
                  {"lattice", Kind::Lattice}, {"noise", Kind::Noise}};
    for (const auto &k : kKinds) {
        if (std::strcmp(name, k.name) == 0) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

bool WriteBmp(const Picture &picture, const std::filesystem::path &path)
{
    // BMP rows fill whole groups of four bytes: a width of 5 gives 15 bytes of colour, rounded up
    // to 16.
    const auto rowBytes = static_cast<std::uint32_t>((picture.width * 3 + 3) / 4 * 4);
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
    std::vector<char> out;
    out.reserve(54 + dataBytes);
    out.push_back('B');
    out.push_back('M');
    PutLittleEndian(out, 54 + dataBytes, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 54, 4);
    PutLittleEndian(out, 40, 4); // BITMAPINFOHEADER
    PutLittleEndian(out, static_cast<std::uint32_t>(picture.width), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(picture.height), 4); // bottom-up rows
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 24, 2);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, dataBytes, 4);
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = picture.ColorAt(x, y); // 0x00BBGGRR; BMP stores B, G, R
            out.push_back(static_cast<char>((c >> 16) & 0xFF));
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
            out.push_back(static_cast<char>(c & 0xFF));
        }
        for (int pad = picture.width * 3; pad < static_cast<int>(rowBytes); ++pad)
            out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A failed open also shows here, since the stream then stays in its failed state and the write
    // does nothing.
    return static_cast<bool>(file);
}

} // namespace tesselka::bench
