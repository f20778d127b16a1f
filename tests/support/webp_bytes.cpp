/*
 * Builds WebP files in memory at two levels: libwebp encodes single pictures, and the animation
 * container is put together by hand around them. WebpAnimation takes each frame's complete still
 * file, reads its size with StillSize, lifts out its image chunks with ImageChunks and nests them
 * in an ANMF chunk. AppendLittle and AppendChunk lay out the fields and chunks. Riff comes last,
 * because its header states the length of all that follows.
 */
#include "tests/support/webp_bytes.h"

#include <stdexcept>
#include <string>
#include <webp/encode.h>

namespace tesselka::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Least significant byte first, cut to `size` bytes: 300 in two bytes becomes 0x2C 0x01.
void AppendLittle(Bytes &bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendChunk(Bytes &bytes, const char *type, const Bytes &data)
{
    bytes.insert(bytes.end(), type, type + 4);
    AppendLittle(bytes, static_cast<std::uint32_t>(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Chunks start at even offsets. The padding byte is not counted in the size field, so 5 bytes
    // of data state 5 and take 14 with the header.
    if (data.size() % 2 != 0)
        bytes.push_back(0);
}

Bytes Riff(const Bytes &chunks)
{
    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size covers what follows the size field: the four letters WEBP and the chunks.
    AppendLittle(file, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

// The chunks of a still file that carry its image: ALPH and VP8, or VP8L, without its VP8X.
Bytes ImageChunks(const Bytes &still)
{
    Bytes chunks;
    for (std::size_t at = 12; at + 8 <= still.size();) {
        const std::string type(still.begin() + static_cast<std::ptrdiff_t>(at),
                               still.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = still[at + 4] | still[at + 5] << 8 | still[at + 6] << 16
            | static_cast<std::size_t>(still[at + 7]) << 24;
        // Header, data and padding together: a size of 5 gives 8 + 5 + 1 = 14, the step to the
        // next chunk.
        const std::size_t whole = 8 + size + size % 2;
        // VP8X describes a whole file and has no place inside a frame.
        if (type != "VP8X")
            chunks.insert(chunks.end(), still.begin() + static_cast<std::ptrdiff_t>(at),
                          still.begin() + static_cast<std::ptrdiff_t>(at + whole));
        at += whole;
    }
    return chunks;
}

// The frame's size as its bitstream states it.
void StillSize(const Bytes &still, int &width, int &height)
{
    width = 0;
    height = 0;
    // The canvas of a still file is its picture's size: VP8X states it, else the bitstream.
    for (std::size_t at = 12; at + 8 <= still.size();) {
        const std::string type(still.begin() + static_cast<std::ptrdiff_t>(at),
                               still.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = still[at + 4] | still[at + 5] << 8 | still[at + 6] << 16
            | static_cast<std::size_t>(still[at + 7]) << 24;
        const std::uint8_t *d = still.data() + at + 8;
        if (type == "VP8X") {
            // Four bytes of flags and reserved space come first, then two 24-bit fields that hold
            // the size less one.
            width = 1 + (d[4] | d[5] << 8 | d[6] << 16);
            height = 1 + (d[7] | d[8] << 8 | d[9] << 16);
            return;
        }
        if (type == "VP8L") {
            // After the signature byte d[0] come 14 bits of width less one and 14 of height less
            // one, so 0x3FFF stands for 16384 pixels.
            const std::uint32_t bits
                = d[1] | d[2] << 8 | d[3] << 16 | static_cast<std::uint32_t>(d[4]) << 24;
            width = 1 + static_cast<int>(bits & 0x3FFF);
            height = 1 + static_cast<int>((bits >> 14) & 0x3FFF);
            return;
        }
        if (type == "VP8 ") {
            // The size follows three bytes of frame tag and three of start code; the top two bits
            // of each word are a scale and are masked off.
            width = (d[6] | d[7] << 8) & 0x3FFF;
            height = (d[8] | d[9] << 8) & 0x3FFF;
            return;
        }
        at += 8 + size + size % 2;
    }
}

} // namespace

Bytes WebpStill(int width, int height, const Bytes &rgba, bool lossless, float quality)
{
    std::uint8_t *out = nullptr;
    const std::size_t size = lossless
        ? WebPEncodeLosslessRGBA(rgba.data(), width, height, 4 * width, &out)
        : WebPEncodeRGBA(rgba.data(), width, height, 4 * width, quality, &out);
    if (size == 0)
        throw std::runtime_error("libwebp could not encode the picture");
    // Copied before WebPFree gives the encoder's buffer back.
    Bytes file(out, out + size);
    WebPFree(out);
    return file;
}

Bytes WebpAnimation(int width, int height, bool alpha, std::uint32_t background,
                    const std::vector<WebpFrame> &frames)
{
    Bytes chunks;
    Bytes header;
    AppendLittle(header, 0x02 | (alpha ? 0x10 : 0), 4); // animation, alpha
    AppendLittle(header, static_cast<std::uint32_t>(width - 1), 3);
    AppendLittle(header, static_cast<std::uint32_t>(height - 1), 3);
    AppendChunk(chunks, "VP8X", header);
    Bytes animation;
    AppendLittle(animation, background, 4);
    AppendLittle(animation, 0, 2); // loop for ever
    AppendChunk(chunks, "ANIM", animation);
    for (const WebpFrame &frame : frames) {
        int frameWidth = 0, frameHeight = 0;
        StillSize(frame.still, frameWidth, frameHeight);
        Bytes data;
        AppendLittle(data, static_cast<std::uint32_t>(frame.x / 2), 3);
        AppendLittle(data, static_cast<std::uint32_t>(frame.y / 2), 3);
        AppendLittle(data, static_cast<std::uint32_t>(frameWidth - 1), 3);
        AppendLittle(data, static_cast<std::uint32_t>(frameHeight - 1), 3);
        AppendLittle(data, 100, 3);                // duration in ms
        data.push_back(frame.blend ? 0x00 : 0x02); // blending, no disposal
        const Bytes image = ImageChunks(frame.still);
        data.insert(data.end(), image.begin(), image.end());
        AppendChunk(chunks, "ANMF", data);
    }
    return Riff(chunks);
}

} // namespace tesselka::test
