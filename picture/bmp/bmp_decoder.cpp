#include "picture/bmp/bmp_decoder.h"

#include "engine/conversion_error.h"

#include "picture/bmp/sixteen_bit_colors.h"
#include "picture/damaged_data.h"
#include "picture/rgba_composition.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <string>
#include <vector>

namespace tesselka {

namespace {

// The reason a header that no BMP writer makes was refused with when Qt's reader decoded BMP
// files: the same file keeps its answer.
constexpr const char *kUnreadable = "Unable to read image data";

[[noreturn]] void Fail(const std::string &reason)
{
    FailDamagedData("BMP", reason);
}

std::uint32_t Little(std::span<const std::uint8_t> file, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | file[at + static_cast<std::size_t>(i)];
    return value;
}

constexpr std::size_t kFileHeader = 14;

// One channel of a masked pixel: where its bits are and how they become a byte.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    static Channel Of(std::uint32_t mask)
    {
        Channel c;
        c.mask = mask;
        c.shift = mask == 0 ? 0 : std::countr_zero(mask);
        c.bits = std::popcount(mask);
        return c;
    }
    std::uint32_t Value(std::uint32_t pixel) const { return (pixel & mask) >> shift; }
};

struct Header
{
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // rows; negative in the file when the top row comes first
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::int64_t pixelOffset = 0; // as the file header states it, signed
    Channel red, green, blue, alpha;
    bool masked = false;          // BITFIELDS or ALPHABITFIELDS
    std::size_t afterHeaders = 0; // where the palette, or else the pixels, would start
};

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6
};

[[noreturn]] void FailUnsupported(const std::string &what)
{
    throw ConversionError(ErrorKind::PictureUndecodable,
                          CannotReadPicture(what + " is not supported"));
}

// Refuses, in the project's words, a header that a BMP writer makes but this reader does not take:
// the 2-bit pixels of Windows CE, the 64-bit ones of scRGB, an embedded JPEG or PNG (which
// Chromium decodes and Firefox does not), the CMYK compressions. What no writer makes keeps the
// old answer, kUnreadable.
void CheckSupported(int bits, std::uint32_t compression)
{
    if (compression == kJpeg)
        FailUnsupported("a BMP that holds a JPEG");
    if (compression == kPng)
        FailUnsupported("a BMP that holds a PNG");
    const bool depthOk
        = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!depthOk && (bits == 2 || bits == 64))
        FailUnsupported("a " + std::to_string(bits) + "-bit BMP");
    if (!depthOk)
        Fail(kUnreadable);
    const std::uint32_t c = compression;
    if (c == kRgb || (c == kRle4 && bits == 4) || (c == kRle8 && bits == 8)
        || ((c == kBitfields || c == kAlphaBitfields) && (bits == 16 || bits == 32)))
        return;
    // CMYK, CMYK RLE8 and CMYK RLE4, which Windows' printing defines; any other value, or a
    // compression that does not go with the bit depth, is no BMP.
    if (c >= 11 && c <= 13)
        FailUnsupported("a CMYK BMP");
    Fail(kUnreadable);
}

Header ReadHeader(std::span<const std::uint8_t> file)
{
    if (file.size() < kFileHeader + 4 || file[0] != 'B' || file[1] != 'M')
        Fail(kUnreadable);
    Header h;
    h.pixelOffset = static_cast<std::int32_t>(Little(file, 10, 4));
    h.infoSize = Little(file, 14, 4);
    // The planes are not read: every writer puts 1 there, and the browsers draw a file with
    // another number as they draw it with 1.
    if (h.infoSize == 12) { // OS/2 1.x: 16-bit unsigned sizes, never compressed
        if (file.size() < kFileHeader + 12)
            Fail(kUnreadable);
        h.width = Little(file, 18, 2);
        h.height = Little(file, 20, 2);
        h.bits = static_cast<int>(Little(file, 24, 2));
    } else if (h.infoSize == 16) { // the short OS/2 2.x header: sizes, planes and bits alone
        if (file.size() < kFileHeader + 16)
            Fail(kUnreadable);
        h.width = static_cast<std::int32_t>(Little(file, 18, 4));
        h.height = static_cast<std::int32_t>(Little(file, 22, 4));
        h.bits = static_cast<int>(Little(file, 28, 2));
    } else if (h.infoSize == 40 || h.infoSize == 52 || h.infoSize == 56 || h.infoSize == 64
               || h.infoSize == 108 || h.infoSize == 124) {
        if (file.size() < kFileHeader + 40)
            Fail(kUnreadable);
        h.width = static_cast<std::int32_t>(Little(file, 18, 4));
        h.height = static_cast<std::int32_t>(Little(file, 22, 4));
        h.bits = static_cast<int>(Little(file, 28, 2));
        h.compression = Little(file, 30, 4);
        h.colorsUsed = Little(file, 46, 4);
    } else {
        Fail(kUnreadable);
    }
    CheckSupported(h.bits, h.compression);
    const std::uint32_t c = h.compression;
    if (h.height < 0) {
        h.height = -h.height;
        h.topDown = true;
    }
    if (h.width <= 0 || h.height <= 0)
        Fail(kUnreadable);

    h.afterHeaders = kFileHeader + h.infoSize;
    h.masked = c == kBitfields || c == kAlphaBitfields;
    if (h.masked) {
        // The masks follow the 40-byte header (three, or four with ALPHABITFIELDS) or lie at the
        // same place inside the larger headers, the alpha mask from the 56-byte one up.
        const bool withAlpha = c == kAlphaBitfields || h.infoSize >= 56;
        const std::size_t end = kFileHeader + 40 + (withAlpha ? 16 : 12);
        if (file.size() < end)
            Fail(kUnreadable);
        h.red = Channel::Of(Little(file, 54, 4));
        h.green = Channel::Of(Little(file, 58, 4));
        h.blue = Channel::Of(Little(file, 62, 4));
        if (withAlpha)
            h.alpha = Channel::Of(Little(file, 66, 4));
        h.afterHeaders = std::max(h.afterHeaders, end);
    }
    return h;
}

// The palette as Color words, 256 entries: the indices past the file's own colours are black.
std::array<std::uint32_t, 256> ReadPalette(std::span<const std::uint8_t> file, const Header &h,
                                           std::size_t &at)
{
    std::array<std::uint32_t, 256> palette{};
    // More colours than the pixels can index (300 in an 8-bit file) are a palette the browsers
    // read as far as the pixels reach: the rest is passed over, and the pixels start where the
    // file header says.
    const std::uint32_t indexes = 1u << h.bits;
    const std::uint32_t stated = h.colorsUsed != 0 ? h.colorsUsed : indexes;
    const std::uint32_t count = std::min(stated, indexes);
    const std::size_t entry = h.infoSize == 12 ? 3 : 4;
    // A file that ends with its palette holds no pixels.
    if (file.size() <= at + count * entry)
        Fail("the file ends before its last row");
    for (std::uint32_t i = 0; i < count; ++i, at += entry)
        palette[i]
            = file[at + 2] | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at]} << 16;
    if (stated > count && stated <= (1u << 16))
        at = std::min(file.size(), at + (stated - count) * entry);
    return palette;
}

// A 32-bit channel's byte: a mask narrower than 8 bits has its bits repeated downwards (so that
// full is 255), a wider one gives its top 8 bits.
std::uint32_t ScaledToByte(std::uint32_t value, int bits)
{
    if (bits == 0)
        return 0;
    if (bits >= 8)
        return (value >> (bits - 8)) & 0xFFu;
    std::uint32_t result = value << (8 - bits);
    for (int filled = bits; filled < 8; filled *= 2)
        result |= result >> filled;
    return result & 0xFFu;
}

// Where a run-length coded file's rows go in the plane: the first coded row is the bottom one,
// unless the header says the top row comes first.
class Rows
{
public:
    Rows(PictureSink &sink, const Header &h) : m_header(h), m_plane(sink.Pixels()) { }
    std::uint32_t *Row(std::int64_t fileRow) const
    {
        const std::int64_t y = m_header.topDown ? fileRow : m_header.height - 1 - fileRow;
        return m_plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_header.width);
    }

private:
    const Header &m_header;
    std::uint32_t *m_plane;
};

// Rows reported to the sink about every 64 K pixels, so that progress moves while a large
// picture decodes.
int RowsPerReport(std::int64_t width)
{
    return static_cast<int>(std::max<std::int64_t>(1, 65536 / width));
}

// Bytes of a stored row, padded to four.
std::size_t RowBytes(const Header &h)
{
    return static_cast<std::size_t>((h.width * h.bits + 31) / 32 * 4);
}

// Refuses an uncompressed file whose rows end before the last one, before anything is allocated
// for it. The structure check has found the rows whole from the file header's offset already;
// this is the offset the decoder reads from, which differs when that one points into the
// headers. The last row needs its pixels' bytes, not its padding: writers that leave the padding
// off the end are read as the browsers read them.
void CheckRowsAreThere(std::span<const std::uint8_t> file, const Header &h, std::size_t start)
{
    const std::size_t lastRow = static_cast<std::size_t>((h.width * h.bits + 7) / 8);
    if (start > file.size() || file.size() - start < lastRow
        || (file.size() - start - lastRow) / RowBytes(h) < static_cast<std::size_t>(h.height - 1))
        Fail("the file ends before its last row");
}

template<typename DecodeRow>
void DecodeUncompressed(std::span<const std::uint8_t> file, const Header &h, std::size_t start,
                        PictureSink &sink, DecodeRow decodeRow)
{
    const std::size_t stride = RowBytes(h);
    const auto height = static_cast<std::size_t>(h.height);
    std::uint32_t *plane = sink.Pixels();
    const auto width = static_cast<std::size_t>(h.width);
    const int perReport = RowsPerReport(h.width);
    // The file is in memory, so the rows are read in the order of the picture's rows, top first,
    // whichever order the file keeps them in: the sink hears of them as they are done.
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t fileRow = h.topDown ? y : height - 1 - y;
        decodeRow(file.data() + start + fileRow * stride, plane + y * width);
        if ((y + 1) % static_cast<std::size_t>(perReport) == 0 || y + 1 == height)
            sink.RowsDone(static_cast<int>(y + 1));
    }
}

// The run-length codes, which StructureDamage has walked already: they reach the last pixel and
// no run goes past a row's end. A delta or an end of line before the row is full passes pixels
// over; those are transparent, as the browsers draw them (the background without --transparent).
// Still each read is checked, so that a file that changed in between cannot make the decoder
// read or write out of bounds.
void DecodeRunLength(std::span<const std::uint8_t> file, const Header &h, std::size_t at,
                     const std::array<std::uint32_t, 256> &palette, PictureSink &sink)
{
    const bool rle4 = h.compression == kRle4;
    const Rows rows(sink, h);
    std::fill(sink.Pixels(),
              sink.Pixels()
                  + static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height),
              sink.Composition().TransparentWord());
    std::int64_t x = 0, row = 0;
    const auto put = [&](std::uint32_t index) {
        if (row < h.height && x < h.width)
            rows.Row(row)[x] = palette[index];
        ++x;
    };
    const auto early = [] { Fail("its run-length codes end before its last pixel"); };
    for (;;) {
        if (at + 2 > file.size()) {
            if (row >= h.height || (row == h.height - 1 && x == h.width))
                break;
            early();
        }
        const std::uint32_t count = file[at], code = file[at + 1];
        at += 2;
        if (count > 0) {
            if (x + count > h.width || row >= h.height)
                Fail("a run goes past the end of its row");
            for (std::uint32_t i = 0; i < count; ++i)
                put(rle4 ? (i % 2 == 0 ? code >> 4 : code & 15) : code);
        } else if (code == 0) {
            x = 0;
            ++row;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (at + 2 > file.size())
                early();
            const std::uint32_t right = file[at], up = file[at + 1];
            at += 2;
            if (x + right > h.width || row + up > h.height)
                Fail("its run-length codes skip pixels");
            x += right;
            row += up;
        } else {
            const std::size_t bytes = rle4 ? (code + 1) / 2 : code;
            if (at + bytes > file.size())
                early();
            if (x + code > h.width || row >= h.height)
                Fail("a run goes past the end of its row");
            for (std::uint32_t i = 0; i < code; ++i) {
                const std::uint32_t byte = file[at + (rle4 ? i / 2 : i)];
                put(rle4 ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
            }
            at += (bytes + 1) / 2 * 2;
        }
    }
    if (row < h.height && !(row == h.height - 1 && x == h.width))
        early();
    sink.RowsDone(static_cast<int>(h.height));
}

} // namespace

void DecodeBmp(std::span<const std::uint8_t> file, PictureSink &sink)
{
    const Header h = ReadHeader(file);
    std::size_t at = h.afterHeaders;
    std::array<std::uint32_t, 256> palette{};
    if (h.bits <= 8)
        palette = ReadPalette(file, h, at);
    // The pixels start where the file header says, unless that points back into the headers or
    // the palette: then right after them.
    if (h.pixelOffset >= 0 && static_cast<std::size_t>(h.pixelOffset) > at)
        at = static_cast<std::size_t>(h.pixelOffset);

    const bool runLength = h.compression == kRle8 || h.compression == kRle4;
    if (!runLength)
        CheckRowsAreThere(file, h, at);
    sink.Begin(static_cast<int>(h.width), static_cast<int>(h.height), 0);
    const auto width = static_cast<std::size_t>(h.width);

    if (runLength) {
        DecodeRunLength(file, h, at, palette, sink);
        return;
    }
    switch (h.bits) {
    case 1:
    case 4:
    case 8: {
        const int bits = h.bits;
        const std::uint32_t mask = (1u << bits) - 1;
        DecodeUncompressed(file, h, at, sink, [&](const std::uint8_t *in, std::uint32_t *out) {
            if (bits == 8) {
                for (std::size_t x = 0; x < width; ++x)
                    out[x] = palette[in[x]];
                return;
            }
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t bit = x * static_cast<std::size_t>(bits);
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                out[x] = palette[(in[bit / 8] >> shift) & mask];
            }
        });
        return;
    }
    case 24:
        DecodeUncompressed(file, h, at, sink, [&](const std::uint8_t *in, std::uint32_t *out) {
            for (std::size_t x = 0; x < width; ++x, in += 3)
                out[x] = in[2] | std::uint32_t{in[1]} << 8 | std::uint32_t{in[0]} << 16;
        });
        return;
    default:
        break;
    }

    // 16 and 32 bits: fixed layouts or masks.
    Channel red = h.red, green = h.green, blue = h.blue, alpha = h.alpha;
    if (!h.masked) {
        if (h.bits == 16) {
            red = Channel::Of(0x7C00);
            green = Channel::Of(0x03E0);
            blue = Channel::Of(0x001F);
        } else {
            red = Channel::Of(0x00FF0000);
            green = Channel::Of(0x0000FF00);
            blue = Channel::Of(0x000000FF);
        }
        alpha = Channel{};
    }
    const bool transparent = alpha.mask != 0;
    const PixelComposition composition = sink.Composition();
    if (h.bits == 16) {
        const auto r = WideningTable(red.bits), g = WideningTable(green.bits),
                   b = WideningTable(blue.bits), a = WideningTable(alpha.bits);
        // A channel wider than 8 bits gives its top 8, as in 32-bit pixels and in the browsers.
        // A mask with gaps gives a value wider than its bits: its low byte indexes the table.
        const auto byteOf = [](const Channel &c, std::uint32_t p) {
            return (c.bits > 8 ? c.Value(p) >> (c.bits - 8) : c.Value(p)) & 0xFFu;
        };
        DecodeUncompressed(file, h, at, sink, [&](const std::uint8_t *in, std::uint32_t *out) {
            for (std::size_t x = 0; x < width; ++x, in += 2) {
                const std::uint32_t p = in[0] | std::uint32_t{in[1]} << 8;
                out[x] = ComposedWord(r[byteOf(red, p)], g[byteOf(green, p)], b[byteOf(blue, p)],
                                      transparent ? a[byteOf(alpha, p)] : std::uint8_t{255},
                                      composition);
            }
        });
        return;
    }
    DecodeUncompressed(file, h, at, sink, [&](const std::uint8_t *in, std::uint32_t *out) {
        for (std::size_t x = 0; x < width; ++x, in += 4) {
            const std::uint32_t p = in[0] | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16
                | std::uint32_t{in[3]} << 24;
            out[x] = ComposedWord(
                static_cast<std::uint8_t>(ScaledToByte(red.Value(p), red.bits)),
                static_cast<std::uint8_t>(ScaledToByte(green.Value(p), green.bits)),
                static_cast<std::uint8_t>(ScaledToByte(blue.Value(p), blue.bits)),
                transparent ? static_cast<std::uint8_t>(ScaledToByte(alpha.Value(p), alpha.bits))
                            : std::uint8_t{255},
                composition);
        }
    });
}

} // namespace tesselka
