#include "picture/png/png_decoder.h"

#include "engine/picture_limits.h"

#include "picture/damaged_data.h"
#include "picture/png/png_structure.h"
#include "picture/rgba_composition.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tesselka {

// libspng rather than libpng. Measured on this project's machine (a 2560 x 1600 photograph saved
// as PNG, plain and interlaced, and a 16 x 16 icon, each decoded to RGBA rows): both take the same
// time within a few percent (92 against 95 ms, 110 against 107 ms interlaced, 9 against 8 µs for
// the icon; inflating dominates) and the same peak memory (22.5 against 22.4 MB for the whole
// process). What decides is the way each fails: libpng reports an error by longjmp out of its
// callbacks, through our frames, and prints its warnings unless every message is rerouted;
// libspng returns an error code with a text for it, writes nothing anywhere, reads from memory
// without callbacks, and hands the rows of an interlaced picture out at their final places in a
// row of the picture's width, so that the plane itself is the row buffer.

namespace {

struct ContextDeleter
{
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

constexpr const char *kFormatName = "PNG";

// Text chunks (zTXt, iTXt, iCCP) are inflated as they are read; a few kilobytes of them could
// otherwise ask for gigabytes. None of them reaches libspng any more (PixelChunks), so the limit
// only guards against what a file that changed in between might hold.
constexpr std::size_t kChunkCacheBytes = std::size_t{64} << 20;

std::uint32_t Big32(const std::uint8_t *p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutBig32(std::uint8_t *p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The file as libspng is given it: the signature and the chunks that make the pixels (the
// critical ones and tRNS), in their order, and the bytes past a chunk that is cut, for libspng to
// judge. What is left out is what the table cannot show: text, colour profiles, gamma, times.
// Browsers draw a picture whose zTXt or iCCP is huge, which libspng, inflating them as it reads,
// refuses at its cache limit; and a tRNS longer than the palette, which libspng drops whole, is
// cut to the palette's length, so that the entries with a colour apply, as in the browsers.
class PixelChunks
{
public:
    explicit PixelChunks(std::span<const std::uint8_t> file)
    {
        constexpr std::uint32_t kPlte = 0x504C5445, kTrns = 0x74524E53, kIend = 0x49454E44;
        std::size_t at = std::min<std::size_t>(file.size(), 8);
        m_pieces.push_back(file.first(at));
        std::uint32_t paletteEntries = 0;
        const std::uint8_t colorType = file.size() > 25 ? file[25] : 0;
        while (file.size() - at >= 12) {
            const std::uint32_t length = Big32(file.data() + at);
            const std::uint32_t type = Big32(file.data() + at + 4);
            if (length > 0x7FFFFFFF || file.size() - at - 12 < length)
                break;
            const std::span<const std::uint8_t> chunk = file.subspan(at, 12 + std::size_t{length});
            at += chunk.size();
            const bool critical = (type & 0x20000000u) == 0;
            if (type == kPlte)
                paletteEntries = length / 3;
            if (type == kTrns && colorType == 3 && paletteEntries > 0 && length > paletteEntries
                && PngCrc32(chunk.subspan(4, 4 + std::size_t{length}))
                    == Big32(chunk.data() + 8 + length)) {
                // The entries that have a palette colour, under a header and a checksum of their
                // own: the type and those entries lie one after the other in the file.
                PutBig32(m_trns.data(), paletteEntries);
                PutBig32(m_trns.data() + 4,
                         PngCrc32(chunk.subspan(4, 4 + std::size_t{paletteEntries})));
                m_pieces.push_back(std::span<const std::uint8_t>(m_trns).first(4));
                m_pieces.push_back(chunk.subspan(4, 4 + std::size_t{paletteEntries}));
                m_pieces.push_back(std::span<const std::uint8_t>(m_trns).subspan(4));
                m_changed = true;
            } else if (critical || type == kTrns) {
                m_pieces.push_back(chunk);
            } else {
                m_changed = true;
            }
            if (type == kIend)
                return;
        }
        m_pieces.push_back(file.subspan(at));
    }

    // Whether the file differs from what libspng is given; when not, it reads the file itself.
    bool Changed() const { return m_changed; }

    // libspng's stream reader: the next `length` bytes, or SPNG_IO_EOF when there are fewer.
    static int Read(spng_ctx *, void *user, void *dest, std::size_t length)
    {
        auto *self = static_cast<PixelChunks *>(user);
        auto *out = static_cast<std::uint8_t *>(dest);
        while (length > 0) {
            if (self->m_piece >= self->m_pieces.size())
                return SPNG_IO_EOF;
            const std::span<const std::uint8_t> piece = self->m_pieces[self->m_piece];
            const std::size_t n = std::min(length, piece.size() - self->m_at);
            std::memcpy(out, piece.data() + self->m_at, n);
            out += n;
            length -= n;
            self->m_at += n;
            if (self->m_at == piece.size()) {
                ++self->m_piece;
                self->m_at = 0;
            }
        }
        return 0;
    }

private:
    std::vector<std::span<const std::uint8_t>> m_pieces;
    std::array<std::uint8_t, 8> m_trns{}; // a shortened tRNS's length and checksum
    bool m_changed = false;
    std::size_t m_piece = 0;
    std::size_t m_at = 0;
};

void Check(int error)
{
    if (error == SPNG_OK)
        return;
    if (error == SPNG_EMEM)
        throw std::bad_alloc();
    FailDamagedData(kFormatName, spng_strerror(error));
}

// Where each Adam7 pass's pixels lie in a row: the first column and the step between them.
constexpr std::array<int, 7> kPassStart = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<int, 7> kPassStep = {8, 8, 4, 4, 2, 2, 1};

// 16-bit sample to 8, c * 255 / 65535 rounded to the nearest.
constexpr std::uint32_t Reduced(std::uint32_t c)
{
    return (c + 128) / 257;
}

// One pixel of 16-bit R, G, B, A (host order) as a Color word, composed as `composition` says.
// The colour is multiplied by the alpha in 16 bits first, as Qt premultiplied 64-bit pixels before
// it reduced them; opaque pixels come out as their reduced colour, and only an alpha of 0 is fully
// transparent.
std::uint32_t ComposedWide(const std::uint16_t *rgba, const PixelComposition &composition)
{
    const std::uint32_t a = rgba[3];
    if (a == 0)
        return composition.TransparentWord();
    const std::uint32_t showing = 255 - Reduced(a); // of the background
    std::uint32_t word = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const std::uint64_t t = std::uint64_t{rgba[channel]} * a;
        const auto premultiplied = static_cast<std::uint32_t>((t + (t >> 16) + 0x8000) >> 16);
        const std::uint32_t background = composition.background >> (8 * channel) & 0xFF;
        word |= (Reduced(premultiplied) + MultiplyByAlpha(background, showing)) << (8 * channel);
    }
    return word;
}

// The palette as Color words composed as `composition` says, for every index a byte can hold. An
// index past the palette reads as index 0, as Qt's reader set such pixels to 0; in a one-bit
// picture, whose second colour Qt left transparent when the palette had one entry only, as a
// transparent pixel.
std::array<std::uint32_t, 256> PaletteWords(spng_ctx *context, int bitDepth,
                                            const PixelComposition &composition)
{
    spng_plte palette{};
    Check(spng_get_plte(context, &palette));
    spng_trns transparency{};
    const bool hasAlpha = spng_get_trns(context, &transparency) == SPNG_OK;
    std::array<std::uint32_t, 256> words{};
    for (std::uint32_t i = 0; i < palette.n_entries && i < words.size(); ++i) {
        const spng_plte_entry &entry = palette.entries[i];
        const std::uint8_t alpha
            = hasAlpha && i < transparency.n_type3_entries ? transparency.type3_alpha[i] : 255;
        words[i] = ComposedWord(entry.red, entry.green, entry.blue, alpha, composition);
    }
    const std::uint32_t missing = bitDepth == 1 ? composition.TransparentWord() : words[0];
    for (std::size_t i = palette.n_entries; i < words.size(); ++i)
        words[i] = missing;
    return words;
}

struct Layout
{
    int width;
    int height;
    int bitDepth;
    bool palette;
    bool wide; // 16 bits a sample
    bool interlaced;
};

// The bytes libspng holds beyond the plane while it decodes: its previous and current scanline
// (up to 8 bytes a pixel and the filter byte each), a row of its output format for interlaced
// pictures, and zlib's window and state; plus our own row for palettes and 16-bit samples.
std::size_t DecoderBytes(const Layout &layout)
{
    const std::size_t width = static_cast<std::size_t>(layout.width);
    std::size_t bytes = 3 * (8 * width + 1) + (std::size_t{64} << 10);
    if (layout.palette)
        bytes += width;
    if (layout.wide)
        bytes += 8 * width;
    return bytes;
}

// Turns the pixels of one decoded row (those of its pass, for an interlaced picture) into
// Color words of the plane's row `out`. `decoded` is the row as libspng wrote it: RGBA bytes in
// `out` itself, 16-bit RGBA or packed palette indexes in a row of our own.
void StoreRow(const Layout &layout, const std::uint8_t *decoded, std::uint32_t *out,
              const std::array<std::uint32_t, 256> &palette, const PixelComposition &composition,
              int pass)
{
    const int start = layout.interlaced ? kPassStart[static_cast<std::size_t>(pass)] : 0;
    const int step = layout.interlaced ? kPassStep[static_cast<std::size_t>(pass)] : 1;
    if (layout.palette) {
        const int depth = layout.bitDepth;
        const int perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        for (int x = start; x < layout.width; x += step) {
            const unsigned byte = decoded[x / perByte];
            const int shift = 8 - depth * (x % perByte + 1); // the first pixel in the top bits
            out[x] = palette[(byte >> shift) & mask];
        }
    } else if (layout.wide) {
        const auto *samples = reinterpret_cast<const std::uint16_t *>(decoded);
        for (int x = start; x < layout.width; x += step)
            out[x] = ComposedWide(samples + 4 * x, composition);
    } else if (step == 1) {
        ComposeRgba(reinterpret_cast<std::uint8_t *>(out), static_cast<std::size_t>(layout.width),
                    composition);
    } else {
        auto *bytes = reinterpret_cast<std::uint8_t *>(out);
        for (int x = start; x < layout.width; x += step)
            ComposeRgba(bytes + 4 * x, 1, composition);
    }
}

} // namespace

void DecodePng(std::span<const std::uint8_t> file, PictureSink &sink)
{
    if (file.empty()) // libspng takes no buffer of no bytes
        FailDamagedData(kFormatName, "the file is empty");
    const Context context(spng_ctx_new(0));
    if (!context)
        throw std::bad_alloc();
    spng_ctx *png = context.get();
    // A wrong checksum in an image chunk is damage (the structure check says so first); in any
    // other chunk, libpng, and so Qt, passed over the chunk.
    Check(spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD));
    Check(spng_set_chunk_limits(png, file.size(), kChunkCacheBytes));
    PixelChunks chunks(file);
    if (chunks.Changed())
        Check(spng_set_png_stream(png, PixelChunks::Read, &chunks));
    else
        Check(spng_set_png_buffer(png, file.data(), file.size()));
    spng_ihdr header{};
    if (const int error = spng_get_ihdr(png, &header); error == SPNG_EOVERFLOW) {
        // libspng cannot count the bytes of rows this wide (2^29 pixels and more): the header
        // stands at its place, and the width says why the picture cannot be taken.
        CheckPictureWidth(std::int64_t{file[16]} << 24 | file[17] << 16 | file[18] << 8 | file[19]);
        Check(error);
    } else {
        Check(error);
    }

    Layout layout{};
    layout.width = static_cast<int>(header.width); // libspng refuses more than 2^31 - 1
    layout.height = static_cast<int>(header.height);
    layout.bitDepth = header.bit_depth;
    // Indexes as they are stored, looked up by us: Qt's own rule for those past the palette.
    // libspng 0.7 leaves the packed indexes of an interlaced picture's early passes unwritten,
    // so a palette of fewer than 8 bits in an interlaced picture comes as RGBA, and an index past
    // its palette becomes opaque black there, as libspng decodes it (the format makes such an
    // index an error, so no decoder's colour is the right one).
    layout.palette = header.color_type == SPNG_COLOR_TYPE_INDEXED
        && !(header.interlace_method != SPNG_INTERLACE_NONE && header.bit_depth < 8);
    layout.wide = header.bit_depth == 16;
    layout.interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    sink.Begin(layout.width, layout.height, DecoderBytes(layout));

    const auto width = static_cast<std::size_t>(layout.width);
    int format = SPNG_FMT_RGBA8;
    int flags = SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE;
    std::size_t rowBytes = 4 * width;
    if (layout.palette) {
        format = SPNG_FMT_PNG;
        flags = SPNG_DECODE_PROGRESSIVE;
        rowBytes = (width * static_cast<std::size_t>(layout.bitDepth) + 7) / 8;
    } else if (layout.wide) {
        format = SPNG_FMT_RGBA16;
        rowBytes = 8 * width;
    }
    std::vector<std::uint8_t> ownRow(layout.palette || layout.wide ? rowBytes : 0);
    Check(spng_decode_image(png, nullptr, 0, format, flags));
    const PixelComposition composition = sink.Composition();
    const std::array<std::uint32_t, 256> palette = layout.palette
        ? PaletteWords(png, layout.bitDepth, composition)
        : std::array<std::uint32_t, 256>{};

    std::uint32_t *plane = sink.Pixels();
    for (;;) {
        spng_row_info row{};
        const int rowError = spng_get_row_info(png, &row);
        if (rowError == SPNG_EOI)
            break;
        Check(rowError);
        std::uint32_t *out = plane + static_cast<std::size_t>(row.row_num) * width;
        std::uint8_t *target
            = ownRow.empty() ? reinterpret_cast<std::uint8_t *>(out) : ownRow.data();
        const int error = spng_decode_row(png, target, rowBytes);
        if (error != SPNG_OK && error != SPNG_EOI)
            Check(error);
        StoreRow(layout, target, out, palette, composition, row.pass);
        if (!layout.interlaced)
            sink.RowsDone(static_cast<int>(row.row_num) + 1);
        if (error == SPNG_EOI)
            break;
    }
    sink.RowsDone(layout.height);
}

} // namespace tesselka
