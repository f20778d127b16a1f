#include "picture/bmp/bmp_structure.h"

#include "picture/file_bytes.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <string>

namespace tesselka {

namespace {

// Whether an uncompressed BMP ends before its last row. Files too short for the header are left to
// the decoder, which refuses them itself.
bool IsCutBmp(const FileBytes &file)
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
        // The short OS/2 2.x header ends before the compression: none.
        compression = infoSize == 16 ? 0 : file.Little(30, 4);
    }
    // Only the uncompressed layouts (plain, BITFIELDS, ALPHABITFIELDS) have a size known in
    // advance; a run-length coded one ends where its codes say.
    if (compression != 0 && compression != 3 && compression != 6)
        return false;
    if (width <= 0 || height == 0 || bitsPerPixel == 0)
        return false; // the decoder refuses these itself
    // A header may claim 2^31 rows of 2^47 bits: compared by division, as their product overflows.
    // The last row needs its pixels' bytes, not its padding.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const std::int64_t lastRow = (width * bitsPerPixel + 7) / 8;
    const std::int64_t room = file.Size() - pixelOffset - lastRow;
    return room < 0 || (height < 0 ? -height : height) - 1 > room / rowBytes;
}

// Why the run-length codes of an RLE8 or RLE4 BMP cannot be drawn, or empty when they can. Codes
// move forward only. A delta, or an end of line before the row is full, passes pixels over, which
// the browsers draw transparent, and so does the decoder; but codes that end before they reach the
// last pixel are a file cut short, a delta past the picture has no place to go, and a run past the
// end of its row has no defined place either. Other compressions and odd headers are passed.
std::string RleDamage(const FileBytes &file)
{
    if (!file.Has(0, 34) || file.Little(14, 4) == 12 || file.Little(14, 4) == 16)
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
        } else if (code == 0) { // end of line: the rest of the row is passed over
            x = 0;
            ++y;
        } else if (code == 1) { // end of bitmap
            return complete() ? std::string() : early;
        } else if (code == 2) { // delta: right and up by the next two bytes
            if (!file.Has(at, 2))
                return early;
            if (x + file.At(at) > width || y + file.At(at + 1) > height)
                return skipped;
            x += file.At(at);
            y += file.At(at + 1);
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

} // namespace

std::string BmpStructureDamage(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    return IsCutBmp(file) ? "the file ends before its last row" : RleDamage(file);
}

std::optional<StatedPictureSize> BmpStatedSize(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    if (!file.Has(0, 26))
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

std::optional<std::uint64_t> BmpBytesNeeded(std::span<const std::uint8_t> start)
{
    const FileBytes file(start);
    if (!file.Has(0, 34))
        return std::nullopt;
    const std::uint32_t infoSize = file.Little(14, 4);
    std::int64_t width = 0, height = 0, bitsPerPixel = 0, compression = 0;
    if (infoSize == 12) {
        width = file.Little(18, 2);
        height = file.Little(20, 2);
        bitsPerPixel = file.Little(24, 2);
    } else {
        width = static_cast<std::int32_t>(file.Little(18, 4));
        height = static_cast<std::int32_t>(file.Little(22, 4));
        bitsPerPixel = file.Little(28, 2);
        compression = infoSize == 16 ? 0 : file.Little(30, 4);
    }
    height = height < 0 ? -height : height;
    if ((compression != 0 && compression != 3 && compression != 6) || width <= 0 || height == 0
        || bitsPerPixel == 0 || bitsPerPixel > 64)
        return std::nullopt;
    // The pixels may start right after the headers and the palette when the offset points back
    // into them: the larger of the two places counts, with the masks and the palette's colours.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const std::int64_t colors
        = infoSize >= 40 ? std::min<std::int64_t>(file.Little(46, 4), 65536) : 0;
    const std::int64_t headers
        = 14 + std::int64_t{infoSize} + 16 + 4 * std::max<std::int64_t>(colors, 256);
    const std::int64_t pixels = std::max<std::int64_t>(file.Little(10, 4), headers);
    if (rowBytes > (INT64_MAX - pixels) / height)
        return std::nullopt; // more than any limit: the stream's own limit holds
    return static_cast<std::uint64_t>(pixels + rowBytes * height);
}

std::optional<ChannelBits> SixteenBitChannels(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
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
