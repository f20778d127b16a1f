#include "picture/gif/gif_decoder.h"

#include "engine/conversion_error.h"

#include "picture/damaged_data.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tesselka {

namespace {

constexpr const char *kFormatName = "GIF";

// The file's bytes as giflib reads them: through a callback, from memory.
struct Source
{
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int ReadBytes(GifFileType *gif, GifByteType *out, int count)
{
    auto *source = static_cast<Source *>(gif->UserData);
    const std::size_t left = source->bytes.size() - source->at;
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(count, 0)));
    if (n > 0) // an empty file's bytes may be no pointer at all
        std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

class Gif
{
public:
    explicit Gif(Source &source)
    {
        int error = 0;
        m_gif = DGifOpen(&source, ReadBytes, &error);
        if (m_gif == nullptr)
            Fail(error);
    }
    ~Gif() { DGifCloseFile(m_gif, nullptr); }
    Gif(const Gif &) = delete;
    Gif &operator=(const Gif &) = delete;

    GifFileType *operator->() const { return m_gif; }
    GifFileType *get() const { return m_gif; }

    // Throws the failure of the last call unless it succeeded.
    void Check(int result) const
    {
        if (result != GIF_OK)
            Fail(m_gif->Error);
    }

    [[noreturn]] static void Fail(int error)
    {
        if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
            throw std::bad_alloc();
        FailDamagedData(kFormatName, Reason(error));
    }

    // giflib's failures in the project's words (its own are terse: "Wrong record type
    // detected", "Failed to read from given file").
    static std::string Reason(int error)
    {
        switch (error) {
        case D_GIF_ERR_READ_FAILED:
        case D_GIF_ERR_EOF_TOO_SOON:
            return "the file ends before its first image is complete";
        case D_GIF_ERR_NOT_GIF_FILE:
            return "it does not start as a GIF does";
        case D_GIF_ERR_NO_SCRN_DSCR:
        case D_GIF_ERR_NO_IMAG_DSCR:
            return "a descriptor is missing";
        case D_GIF_ERR_WRONG_RECORD:
            return "a block before its first image is of no kind a GIF has";
        case D_GIF_ERR_DATA_TOO_BIG:
        case D_GIF_ERR_IMAGE_DEFECT:
            return "its image data does not fit its size";
        default: {
            const char *words = GifErrorString(error);
            return words != nullptr ? std::string("giflib: ") + words : std::string();
        }
        }
    }

private:
    GifFileType *m_gif = nullptr;
};

// The colours as Qt's GIF reader gave them, with `transparentWord` (the background, or
// kTransparent) for its transparent pixels: an index past the table is transparent; without any
// table every index is transparent black, which shows black in a picture without a transparent
// index and transparent in one with it.
struct ColorWords
{
    std::array<std::uint32_t, 256> words{};
};

ColorWords Colors(const ColorMapObject *map, int transparent, std::uint32_t transparentWord)
{
    ColorWords colors;
    const bool seeThrough = transparent >= 0;
    for (int i = 0; i < 256; ++i) {
        std::uint32_t word = seeThrough ? transparentWord : 0;
        if (map != nullptr)
            word = transparentWord;
        if (map != nullptr && i < map->ColorCount) {
            const GifColorType &c = map->Colors[i];
            word = std::uint32_t{c.Red} | std::uint32_t{c.Green} << 8 | std::uint32_t{c.Blue} << 16;
        }
        if (i == transparent)
            word = transparentWord;
        colors.words[static_cast<std::size_t>(i)] = word;
    }
    return colors;
}

// The rows of an interlaced image in the order the file holds them: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1. (Qt's reader put the rows of an image of 3 or 4 rows
// in wrong places, one of them twice; these are the format's.)
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    constexpr std::array<std::array<int, 2>, 4> kPasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (const auto &pass : kPasses)
        for (int y = pass[0]; y < height; y += pass[1])
            rows.push_back(y);
    return rows;
}

[[noreturn]] void FailTooLarge(std::int64_t width, std::int64_t height)
{
    throw ConversionError(ErrorKind::PictureTooLarge,
                          "picture is " + std::to_string(width) + " x " + std::to_string(height)
                              + " pixels; at most " + std::to_string(kMaxGifPixels)
                              + " are supported in a GIF");
}

} // namespace

void DecodeGif(std::span<const std::uint8_t> file, PictureSink &sink)
{
    Source source{file};
    const Gif gif(source);

    // Extensions up to the first image; of them only the graphic control block matters here.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        gif.Check(DGifGetRecordType(gif.get(), &record));
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record == TERMINATE_RECORD_TYPE)
            FailDamagedData(kFormatName, "it holds no image");
        if (record != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType *block = nullptr;
        gif.Check(DGifGetExtension(gif.get(), &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block != nullptr)
            gif.Check(DGifGetExtensionNext(gif.get(), &block));
    }
    gif.Check(DGifGetImageDesc(gif.get()));

    const GifImageDesc &image = gif->Image;
    // The screen as Qt's reader took it: a side of 0, or one ten times beyond both the image's
    // side and 16384, is the image's extent instead. A first image that reaches past the screen
    // widens it to hold the image where it stands, as Chromium draws it (Firefox moves such an
    // image to the corner of a screen of its size instead; Chromium's keeps its offsets and shows
    // every pixel of it where its file puts it).
    std::int64_t width = gif->SWidth, height = gif->SHeight;
    if (width / 10 > std::max(image.Width, 16384))
        width = 0;
    if (height / 10 > std::max(image.Height, 16384))
        height = 0;
    width = std::max(width, std::int64_t{image.Left} + image.Width);
    height = std::max(height, std::int64_t{image.Top} + image.Height);
    if (width * height > kMaxGifPixels)
        FailTooLarge(width, height);
    if (width <= 0 || height <= 0)
        FailDamagedData(kFormatName, "its image has no pixels");

    const auto frameWidth = static_cast<std::size_t>(std::max(image.Width, 0));
    sink.Begin(static_cast<int>(width), static_cast<int>(height), frameWidth + (32u << 10));
    std::uint32_t *plane = sink.Pixels();
    const auto screenWidth = static_cast<std::size_t>(width);

    const ColorMapObject *map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    const std::uint32_t transparentWord = sink.Composition().TransparentWord();
    const ColorWords colors = Colors(map, transparent, transparentWord);

    // What the image leaves uncovered: with a transparent index, or where the sink keeps
    // transparent pixels, transparent (browsers draw nothing there); else the background colour
    // of the global table (black without one). Qt's reader looked the background up in the
    // image's own table when it had one, before it had read that table, so it gave whatever its
    // fresh allocation held, mostly black; the format names the global table.
    const bool covers
        = image.Left == 0 && image.Top == 0 && image.Width >= width && image.Height >= height;
    const bool keepsTransparent = sink.Composition().keepTransparent;
    std::uint32_t uncovered = transparent >= 0 || keepsTransparent ? transparentWord : 0;
    if (!covers && transparent < 0 && !keepsTransparent && gif->SColorMap != nullptr)
        uncovered = Colors(gif->SColorMap, transparent, transparentWord)
                        .words[static_cast<std::size_t>(gif->SBackGroundColor & 0xFF)];
    std::fill(plane, plane + screenWidth * static_cast<std::size_t>(height), uncovered);

    const bool interlaced = image.Interlace;
    if (!interlaced && image.Top > 0)
        sink.RowsDone(static_cast<int>(std::min<std::int64_t>(image.Top, height)));
    std::vector<GifPixelType> row(frameWidth);
    const std::int64_t left = image.Left;
    const std::int64_t visible = std::clamp<std::int64_t>(width - left, 0, image.Width);
    // An image of no width or no height draws nothing: the screen is what it leaves uncovered.
    const bool empty = image.Width <= 0 || image.Height <= 0;
    for (const int y : RowOrder(empty ? 0 : image.Height, interlaced)) {
        gif.Check(DGifGetLine(gif.get(), row.data(), image.Width));
        const std::int64_t screenY = std::int64_t{image.Top} + y;
        if (screenY >= height || visible == 0)
            continue;
        std::uint32_t *out = plane + static_cast<std::size_t>(screenY) * screenWidth
            + static_cast<std::size_t>(left);
        for (std::int64_t x = 0; x < visible; ++x)
            out[x] = colors.words[row[static_cast<std::size_t>(x)]];
        if (!interlaced)
            sink.RowsDone(static_cast<int>(screenY) + 1);
    }
    sink.RowsDone(static_cast<int>(height));
}

} // namespace tesselka
