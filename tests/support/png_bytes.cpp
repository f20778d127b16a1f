/*
 * Builds PNG files from raw samples: the samples are packed into scanlines, deflated as one zlib
 * stream and wrapped in chunks after the signature. The chunks a layout adds go between IHDR and
 * IDAT, where a palette and its transparency have to stand. Interlacing changes only the order in
 * which pixels enter the stream.
 */
#include "tests/support/png_bytes.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <stdexcept>

namespace tesselka::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, the order of PNG's lengths, sizes and checksums.
void AppendBig(Bytes &bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The filtered scanlines (filter type 0) of the pixels at columns x0, x0 + dx, … of rows y0,
// y0 + dy, …: one Adam7 pass, or the whole picture with steps of 1.
void AppendScanlines(Bytes &raw, const PngLayout &layout, const std::vector<std::uint16_t> &samples,
                     int x0, int y0, int dx, int dy)
{
    const int channels = PngChannels(layout.colorType);
    for (int y = y0; y < layout.height; y += dy) {
        if (x0 >= layout.width)
            return; // an empty pass has no scanlines at all
        // The filter type byte that starts each scanline: 0 leaves its bytes as they are.
        raw.push_back(0);
        unsigned bits = 0;
        int count = 0;
        for (int x = x0; x < layout.width; x += dx) {
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t value
                    = samples[static_cast<std::size_t>((y * layout.width + x) * channels + c)];
                if (layout.bitDepth == 16) {
                    raw.push_back(static_cast<std::uint8_t>(value >> 8));
                    raw.push_back(static_cast<std::uint8_t>(value));
                    continue;
                }
                // Samples fill a byte from its high bits down: at depth 2, the samples 1, 2, 3, 0
                // give 01 10 11 00, or 0x6C. Depths of 1, 2, 4 and 8 divide 8, so `count` meets 8
                // exactly. A value must fit its depth, or its upper bits run into the samples
                // before it.
                bits = bits << layout.bitDepth | value;
                count += layout.bitDepth;
                if (count == 8) {
                    raw.push_back(static_cast<std::uint8_t>(bits));
                    bits = 0;
                    count = 0;
                }
            }
        }
        // A scanline ends on a whole byte, its last samples moved up to the high bits: a lone
        // 4-bit 0xA becomes 0xA0.
        if (count > 0)
            raw.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
    }
}

} // namespace

// The default covers grey (0) and palette (3) pictures, which have one sample a pixel.
int PngChannels(int colorType)
{
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

Bytes PngChunkBytes(const PngChunk &chunk)
{
    Bytes bytes;
    AppendBig(bytes, static_cast<std::uint32_t>(chunk.data.size()));
    bytes.insert(bytes.end(), chunk.type.begin(), chunk.type.end());
    bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
    // The checksum covers the type and the data but not the length, so it starts 4 bytes into the
    // chunk; this relies on a type of four characters.
    const uLong crc = crc32(0L, bytes.data() + bytes.size() - chunk.data.size() - 4,
                            static_cast<uInt>(chunk.data.size() + 4));
    AppendBig(bytes, static_cast<std::uint32_t>(crc));
    return bytes;
}

Bytes PngBytes(const PngLayout &layout, const std::vector<std::uint16_t> &samples)
{
    // Checked first, as the scanlines index `samples` by the layout's size without a check of
    // their own.
    if (samples.size()
        != static_cast<std::size_t>(layout.width * layout.height * PngChannels(layout.colorType)))
        throw std::invalid_argument("samples do not fit the layout");
    Bytes raw;
    if (layout.interlaced) {
        constexpr std::array<std::array<int, 4>, 7> kPasses = {{
            {0, 0, 8, 8},
            {4, 0, 8, 8},
            {0, 4, 4, 8},
            {2, 0, 4, 4},
            {0, 2, 2, 4},
            {1, 0, 2, 2},
            {0, 1, 1, 2},
        }};
        // A picture of 3 x 1 gets pixel 0 from the first pass, 2 from the fourth and 1 from the
        // sixth; the other passes add nothing.
        for (const auto &p : kPasses)
            AppendScanlines(raw, layout, samples, p[0], p[1], p[2], p[3]);
    } else {
        AppendScanlines(raw, layout, samples, 0, 0, 1, 1);
    }
    // compressBound gives the largest size the output can take; compress then sets `packedSize` to
    // the bytes really written, and the buffer is cut to that.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("zlib failed");
    packed.resize(packedSize);

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBig(header, static_cast<std::uint32_t>(layout.width));
    AppendBig(header, static_cast<std::uint32_t>(layout.height));
    header.push_back(static_cast<std::uint8_t>(layout.bitDepth));
    header.push_back(static_cast<std::uint8_t>(layout.colorType));
    // Compression method and filter method, for both of which PNG defines only 0.
    header.push_back(0);
    header.push_back(0);
    header.push_back(layout.interlaced ? 1 : 0);
    const auto append = [&](const PngChunk &chunk) {
        const Bytes bytes = PngChunkBytes(chunk);
        file.insert(file.end(), bytes.begin(), bytes.end());
    };
    append({"IHDR", header});
    for (const PngChunk &chunk : layout.chunks)
        append(chunk);
    append({"IDAT", packed});
    append({"IEND", {}});
    return file;
}

} // namespace tesselka::test
