#include "picture/picture_structure.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tesselka {

// Decoders take a file that ends early as a picture whenever they can (Qt's readers, which the
// program used before its own, did: the BMP reader left the missing rows as whatever the
// allocation held, the GIF reader returned the frame as far as it got), and libjpeg ends the
// data with a marker of its own, fills the rest with grey and only warns. Each would become a
// table of colours that are not in the picture. So the file's own structure is walked first,
// which costs a pass over bytes already in memory and does not depend on the decoders' wording.

namespace {

// A read-only view of the file's bytes that answers "the file ends here" instead of reading past.
class Bytes
{
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }

    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    bool Has(std::int64_t at, std::int64_t count) const
    {
        return at >= 0 && count >= 0 && at + count <= Size();
    }
    std::uint32_t At(std::int64_t at) const { return m_bytes[static_cast<std::size_t>(at)]; }
    std::uint32_t Little(std::int64_t at, int size) const
    {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | At(at + i);
        return value;
    }
    std::uint32_t Big(std::int64_t at, int size) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | At(at + i);
        return value;
    }
    const std::uint8_t *Data(std::int64_t at) const
    {
        return m_bytes.data() + static_cast<std::size_t>(at);
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Whether an uncompressed BMP ends before its last row. Files too short for the header are left to
// the decoder, which refuses them itself.
bool IsCutBmp(const Bytes &file)
{
    if (!file.Has(0, 34))
        return false;
    const std::uint32_t pixelOffset = file.Little(10, 4);
    const std::uint32_t infoSize = file.Little(14, 4);
    std::int64_t width = 0, height = 0, bitsPerPixel = 0, compression = 0;
    if (infoSize == 12) { // the old OS/2 header: 16-bit sizes, never compressed
        width = file.Little(18, 2);
        height = file.Little(20, 2);
        bitsPerPixel = file.Little(24, 2);
    } else {
        width = static_cast<std::int32_t>(file.Little(18, 4));
        height = static_cast<std::int32_t>(file.Little(22, 4)); // < 0: top row first
        bitsPerPixel = file.Little(28, 2);
        compression = file.Little(30, 4);
    }
    // Only the uncompressed layouts (plain, BITFIELDS, ALPHABITFIELDS) have a size known in
    // advance; a run-length coded one ends where its codes say.
    if (compression != 0 && compression != 3 && compression != 6)
        return false;
    if (width <= 0 || height == 0 || bitsPerPixel == 0)
        return false; // the decoder refuses these itself
    // A header may claim 2^31 rows of 2^47 bits: compared by division, as their product overflows.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const std::int64_t room = file.Size() - pixelOffset;
    return room < 0 || (height < 0 ? -height : height) > room / rowBytes;
}

// Why the run-length codes of an RLE8 or RLE4 BMP do not set every pixel exactly once, or empty
// when they do. The format leaves a pixel that no code reaches undefined, and Qt's reader leaves
// it as whatever its allocation held, so every decode of the same file would differ; such a file
// is refused rather than given colours of our own. Codes move forward only: a delta, or an end
// of line before the row is full, leaves pixels behind for good. A run past the end of its row
// has no defined place either. Other compressions and odd headers are passed.
std::string RleDamage(const Bytes &file)
{
    if (!file.Has(0, 34) || file.Little(14, 4) == 12)
        return {};
    const std::uint32_t compression = file.Little(30, 4);
    const std::uint32_t bitsPerPixel = file.Little(28, 2);
    const bool rle8 = compression == 1 && bitsPerPixel == 8;
    const bool rle4 = compression == 2 && bitsPerPixel == 4;
    if (!rle8 && !rle4)
        return {};
    const std::int64_t width = static_cast<std::int32_t>(file.Little(18, 4));
    std::int64_t height = static_cast<std::int32_t>(file.Little(22, 4));
    height = height < 0 ? -height : height;
    if (width <= 0 || height == 0)
        return {};

    const std::string early = "its run-length codes end before its last pixel";
    const std::string skipped = "its run-length codes skip pixels";
    const std::string past = "a run goes past the end of its row";
    std::int64_t at = file.Little(10, 4);
    std::int64_t x = 0, y = 0; // y counts the rows the codes have finished
    const auto complete = [&] { return y >= height || (y == height - 1 && x == width); };
    for (;;) {
        if (!file.Has(at, 2))
            return complete() ? std::string() : early;
        const std::int64_t count = file.At(at), code = file.At(at + 1);
        at += 2;
        if (count > 0) { // a run of `count` pixels of one index (RLE4: two alternating)
            if (y >= height || x + count > width)
                return past;
            x += count;
        } else if (code == 0) { // end of line
            if (y < height && x < width)
                return skipped;
            x = 0;
            ++y;
        } else if (code == 1) { // end of bitmap
            return complete() ? std::string() : early;
        } else if (code == 2) { // delta: right and up by the next two bytes
            if (!file.Has(at, 2))
                return early;
            if (file.At(at) != 0 || file.At(at + 1) != 0)
                return skipped;
            at += 2;
        } else { // absolute: `code` indexes as they are, padded to a 16-bit boundary
            if (y >= height || x + code > width)
                return past;
            const std::int64_t bytes = rle8 ? code : (code + 1) / 2;
            if (!file.Has(at, bytes))
                return early;
            at += (bytes + 1) / 2 * 2;
            x += code;
        }
    }
}

// How many pixels the LZW codes of a GIF image yield, from the code size byte at `at` through
// its sub-blocks, up to `needed`; -1 when a code is impossible (past the table or a code size
// GIF does not have). Qt's reader gives the pixels that no code reaches the colour of a fresh
// allocation, so the count must reach the image's size.
std::int64_t LzwPixels(const Bytes &file, std::int64_t at, std::int64_t needed)
{
    const int minimum = static_cast<int>(file.At(at));
    if (minimum < 1 || minimum > 11)
        return -1;
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<std::int64_t> lengths(4096, 1); // each table entry's string length
    int next = clear + 2, width = minimum + 1, previous = -1;
    std::int64_t pixels = 0;

    std::int64_t block = at + 1, blockLeft = 0; // the current sub-block and its bytes left
    std::uint32_t bits = 0;
    int bitCount = 0;
    while (pixels < needed) {
        while (bitCount < width) {
            if (blockLeft == 0) {
                if (!file.Has(block, 1) || file.At(block) == 0)
                    return pixels; // the data ends
                blockLeft = file.At(block);
                ++block;
            }
            if (!file.Has(block, 1))
                return pixels;
            bits |= file.At(block) << bitCount;
            bitCount += 8;
            ++block;
            --blockLeft;
        }
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;
        if (code == clear) {
            next = clear + 2;
            width = minimum + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            return pixels;
        if (previous < 0) {
            if (code > clear)
                return -1;
            pixels += 1;
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096))
            return -1;
        const std::int64_t first = code < clear ? 1 : lengths[static_cast<std::size_t>(code)];
        pixels += code == next ? lengths[static_cast<std::size_t>(previous)] + 1 : first;
        if (next < 4096) {
            lengths[static_cast<std::size_t>(next)]
                = lengths[static_cast<std::size_t>(previous)] + 1;
            ++next;
            if (next == 1 << width && width < 12)
                ++width;
        }
        previous = code;
    }
    return pixels;
}

// Sub-blocks of a GIF, from `at` to the empty one that ends them; returns the offset after it,
// or -1 when the file ends first.
std::int64_t SkipGifSubBlocks(const Bytes &file, std::int64_t at)
{
    while (file.Has(at, 1)) {
        const std::int64_t size = file.At(at);
        if (size == 0)
            return at + 1;
        at += 1 + size;
    }
    return -1;
}

// Why a GIF's first image, the one the run converts, cannot be decoded as it stands: the file
// ends before it is complete, or its codes give fewer pixels than it has; empty when it is whole.
// The frames after it may be cut, as nothing reads them. A block that is no GIF block stops the
// walk and is left to the decoder to judge.
std::string GifDamage(const Bytes &file)
{
    const std::string cut = "the file ends before its first image is complete";
    constexpr std::int64_t kScreenEnd = 13; // "GIF89a" and the logical screen descriptor
    if (!file.Has(0, kScreenEnd))
        return cut;
    const std::uint32_t screenFlags = file.At(10);
    std::int64_t at = kScreenEnd;
    if (screenFlags & 0x80) // the global colour table
        at += 3 * (std::int64_t{2} << (screenFlags & 7));
    for (;;) {
        if (!file.Has(at, 1))
            return cut;
        const std::uint32_t introducer = file.At(at);
        if (introducer == 0x21) { // an extension: its label, then sub-blocks
            at = file.Has(at + 1, 1) ? SkipGifSubBlocks(file, at + 2) : -1;
            if (at < 0)
                return cut;
        } else if (introducer == 0x2C) { // the image: descriptor, colour table, code size, data
            if (!file.Has(at, 10))
                return cut;
            const std::int64_t pixels
                = std::int64_t{file.Little(at + 5, 2)} * file.Little(at + 7, 2);
            const std::uint32_t imageFlags = file.At(at + 9);
            at += 10;
            if (imageFlags & 0x80)
                at += 3 * (std::int64_t{2} << (imageFlags & 7));
            if (!file.Has(at, 1) || SkipGifSubBlocks(file, at + 1) < 0)
                return cut;
            const std::int64_t decoded = LzwPixels(file, at, pixels);
            if (decoded < 0)
                return "its image data holds an impossible code";
            return decoded < pixels ? "its image data ends before its last pixel" : "";
        } else {
            return {}; // the trailer, or no GIF block at all: the decoder says what it makes of it
        }
    }
}

// Whether a JPEG ends before its end-of-image marker. The walk follows the segments by their
// lengths (so an EXIF thumbnail, a JPEG of its own with its own end marker, is passed over whole)
// and each scan's coded data to the marker after it; bytes after the end marker do not count,
// cameras append data there. A file whose coded data alone was cut cannot be told from a whole
// one by anything else: libjpeg decodes it, grey to the end, with a warning at most.
bool IsCutJpeg(const Bytes &file)
{
    std::int64_t at = 2; // after the start-of-image marker, which the format probe has seen
    for (;;) {
        // libjpeg passes over stray bytes between segments and over fill bytes before a marker.
        while (file.Has(at, 1) && file.At(at) != 0xFF)
            ++at;
        while (file.Has(at, 1) && file.At(at) == 0xFF)
            ++at;
        if (!file.Has(at, 1))
            return true;
        const std::uint32_t marker = file.At(at++);
        if (marker == 0xD9) // end of image
            return false;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows these
        if (!file.Has(at, 2))
            return true;
        const std::int64_t length = file.Big(at, 2);
        if (length < 2)
            return false; // damaged rather than cut: libjpeg refuses it itself
        at += length;
        if (!file.Has(at, 0))
            return true;
        if (marker != 0xDA)
            continue;
        // Start of scan: coded data up to the next marker that is not a restart marker; FF 00 is a
        // coded FF byte.
        for (;; ++at) {
            // The coded data is most of the file: memchr finds the next FF many bytes at a time
            // (a byte-by-byte walk took as long as a tenth of the decoding of a 12 MP photo).
            if (file.Has(at, 1)) {
                const void *ff
                    = std::memchr(file.Data(at), 0xFF, static_cast<std::size_t>(file.Size() - at));
                at = ff == nullptr ? file.Size()
                                   : static_cast<const std::uint8_t *>(ff) - file.Data(0);
            }
            if (!file.Has(at, 2))
                return true;
            const std::uint32_t next = file.At(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                ++at;
                continue;
            }
            if (next != 0xFF)
                break;
        }
    }
}

// PNG's CRC-32 (ISO 3309) over a chunk's type and data: zlib's, which Qt's PNG reader already
// brings into the process.
std::uint32_t Crc32(const std::uint8_t *data, std::int64_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) { // zlib counts in uInt, which may be narrower than a chunk
        const auto piece = static_cast<uInt>(std::min<std::int64_t>(size, UINT_MAX));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// The bit depths that PNG allows for each colour type.
bool IsPngDepth(std::uint32_t colorType, std::uint32_t depth)
{
    switch (colorType) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGBA
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Why a PNG cannot be decoded as it stands, or empty when its chunks are whole up to IEND and the
// image chunks (those whose type starts with a capital) carry their right checksums. libpng finds
// the same faults, but prints its reason on stderr itself, past Qt and past our one line; a bad
// checksum in an ancillary chunk only makes it drop that chunk, so that one is left to it.
std::string PngDamage(const Bytes &file)
{
    constexpr std::uint32_t kIhdr = 0x49484452, kIdat = 0x49444154, kIend = 0x49454E44;
    std::int64_t at = 8; // after the signature, which the format probe has seen
    bool imageData = false;
    for (bool first = true;; first = false) {
        if (!file.Has(at, 8))
            return "the file ends before its IEND chunk";
        const std::int64_t length = file.Big(at, 4);
        const std::uint32_t type = file.Big(at + 4, 4);
        if (length > 0x7FFFFFFF)
            return "a chunk has an impossible length";
        if (!file.Has(at + 8, length + 4))
            return "the file ends before its IEND chunk";
        for (int i = 4; i < 8; ++i) {
            const std::uint32_t letter = file.At(at + i) | 0x20; // small or capital
            if (letter < 'a' || letter > 'z')
                return "a chunk has an impossible type";
        }
        const bool critical = (type & 0x20000000u) == 0;
        if (critical && Crc32(file.Data(at + 4), length + 4) != file.Big(at + 8 + length, 4))
            return "a chunk's checksum is wrong";
        if (first && (type != kIhdr || length != 13))
            return "it does not start with its header chunk";
        if (first) {
            // libpng refuses the same values, on stderr; Qt then reads a size of 0 x 0.
            const std::uint32_t width = file.Big(at + 8, 4), height = file.Big(at + 12, 4);
            const std::uint32_t depth = file.At(at + 16), colorType = file.At(at + 17);
            if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF
                || !IsPngDepth(colorType, depth) || file.At(at + 18) != 0 || file.At(at + 19) != 0
                || file.At(at + 20) > 1)
                return "its header chunk holds impossible values";
        }
        imageData = imageData || type == kIdat;
        if (type == kIend)
            return imageData ? std::string() : "it holds no image data";
        at += 12 + length;
    }
}

// Why a WebP file's RIFF container cannot be decoded as it stands, or empty when its chunks fill
// it whole. The bitstreams inside are left to libwebp, which judges them without a word on the
// console.
std::string WebpDamage(const Bytes &file)
{
    if (!file.Has(0, 12))
        return "the file ends before its last chunk";
    const std::int64_t riffSize = file.Little(4, 4);
    if (riffSize < 4 + 8 || riffSize > 0xFFFFFFF6) // "WEBP" and one chunk header at least
        return "its RIFF size is impossible";
    const std::int64_t end = 8 + riffSize; // bytes after the container do not count
    if (!file.Has(0, end))
        return "the file ends before its last chunk";
    bool imageData = false;
    for (std::int64_t at = 12; at < end;) {
        if (at + 8 > end || at + 8 + std::int64_t{file.Little(at + 4, 4)} > end)
            return "a chunk runs past the end of its RIFF container";
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t letter = file.At(at + i);
            if (letter < 0x20 || letter > 0x7E)
                return "a chunk has an impossible type";
        }
        const std::uint32_t type = file.Big(at, 4);
        constexpr std::uint32_t kVp8 = 0x56503820, kVp8l = 0x5650384C, kVp8x = 0x56503858,
                                kAnmf = 0x414E4D46;
        if (at == 12 && type != kVp8 && type != kVp8l && type != kVp8x)
            return "it does not start with a VP8, VP8L or VP8X chunk";
        imageData = imageData || type == kVp8 || type == kVp8l || type == kAnmf;
        const std::int64_t length = file.Little(at + 4, 4);
        at += 8 + length + (length & 1); // odd chunks are padded to an even length
    }
    return imageData ? std::string() : "it holds no image data";
}

} // namespace

std::optional<PictureFormat> PictureFormatOf(std::span<const std::uint8_t> bytes)
{
    const auto startsWith = [&](std::string_view start, std::size_t at = 0) {
        return bytes.size() >= at + start.size()
            && std::equal(start.begin(), start.end(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (startsWith("BM"))
        return PictureFormat::Bmp;
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return PictureFormat::Gif;
    if (startsWith("\xFF\xD8"))
        return PictureFormat::Jpeg;
    if (startsWith("\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return PictureFormat::Webp;
    return std::nullopt;
}

std::string StructureDamage(PictureFormat format, std::span<const std::uint8_t> bytes)
{
    const Bytes file(bytes);
    switch (format) {
    case PictureFormat::Bmp:
        return IsCutBmp(file) ? "the file ends before its last row" : RleDamage(file);
    case PictureFormat::Gif:
        return GifDamage(file);
    case PictureFormat::Jpeg:
        return IsCutJpeg(file) ? "the file ends before its end marker" : "";
    case PictureFormat::Png:
        return PngDamage(file);
    case PictureFormat::Webp:
        return WebpDamage(file);
    }
    return {};
}

std::optional<StatedPictureSize> StatedSize(PictureFormat format,
                                            std::span<const std::uint8_t> bytes)
{
    const Bytes file(bytes);
    if (format == PictureFormat::Gif && file.Has(0, 10))
        return StatedPictureSize{static_cast<int>(file.Little(6, 2)),
                                 static_cast<int>(file.Little(8, 2))};
    if (format != PictureFormat::Bmp || !file.Has(0, 26))
        return std::nullopt;
    if (file.Little(14, 4) == 12) // the old OS/2 header: 16-bit sizes
        return StatedPictureSize{static_cast<int>(file.Little(18, 2)),
                                 static_cast<int>(file.Little(20, 2))};
    const auto width = static_cast<std::int32_t>(file.Little(18, 4));
    const auto height = static_cast<std::int32_t>(file.Little(22, 4)); // < 0: top row first
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;
    return StatedPictureSize{width, height < 0 ? -height : height};
}

std::optional<ChannelBits> SixteenBitChannels(std::span<const std::uint8_t> bytes)
{
    const Bytes file(bytes);
    if (!file.Has(0, 34) || file.Little(14, 4) == 12 || file.Little(28, 2) != 16)
        return std::nullopt;
    const std::uint32_t compression = file.Little(30, 4);
    if (compression == 0)
        return ChannelBits{5, 5, 5, 0};
    if (compression != 3 && compression != 6)
        return std::nullopt;
    // The masks follow the 40-byte header, or lie in the larger headers at the same place.
    const std::uint32_t infoSize = file.Little(14, 4);
    if (!file.Has(54, 12))
        return std::nullopt;
    const auto bitsOf = [&](std::int64_t at) { return std::popcount(file.Little(at, 4)); };
    const bool alpha = (compression == 6 || infoSize >= 56) && file.Has(66, 4);
    return ChannelBits{bitsOf(54), bitsOf(58), bitsOf(62), alpha ? bitsOf(66) : 0};
}

} // namespace tesselka
