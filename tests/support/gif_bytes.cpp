/*
 * Encodes a layout as a GIF through giflib, which hands its output to a callback that appends it
 * to a byte vector. The calls follow the order of the format: version, screen, then for each image
 * its optional control extension, its descriptor and its lines. The bytes are complete only once
 * the file is closed.
 */
#include "tests/support/gif_bytes.h"

#include <gif_lib.h>

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace tesselka::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// giflib's output callback: UserData is the vector given to EGifOpen, and returning the full count
// reports that nothing was left unwritten.
int Write(GifFileType *gif, const GifByteType *data, int count)
{
    auto *out = static_cast<Bytes *>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

struct MapDeleter
{
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};
using Map = std::unique_ptr<ColorMapObject, MapDeleter>;

// No colours give a null map, by which giflib writes no table. Each entry takes three bytes of
// `colors`.
Map MakeMap(const Bytes &colors)
{
    if (colors.empty())
        return nullptr;
    std::vector<GifColorType> entries(colors.size() / 3);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = {colors[3 * i], colors[3 * i + 1], colors[3 * i + 2]};
    return Map(GifMakeMapObject(static_cast<int>(entries.size()), entries.data()));
}

void Check(int result)
{
    if (result != GIF_OK)
        throw std::runtime_error("giflib could not encode the GIF");
}

} // namespace

Bytes GifBytes(const GifLayout &layout)
{
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, Write, &error);
    if (gif == nullptr)
        throw std::runtime_error("giflib could not start a GIF");
    EGifSetGifVersion(gif, true);
    const Map global = MakeMap(layout.colors);
    Check(EGifPutScreenDesc(gif, layout.width, layout.height, 8, layout.background, global.get()));
    for (const GifImage &image : layout.images) {
        // The extension applies to the image that follows it, so it goes out before the
        // descriptor; a negative index means none.
        if (image.transparent >= 0) {
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, image.transparent};
            std::array<GifByteType, 4> block{};
            EGifGCBToExtension(&control, block.data());
            Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block.data()));
        }
        const Map local = MakeMap(image.colors);
        Check(EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                               image.interlaced, local.get()));
        std::vector<int> rows;
        // giflib writes lines in the order they are given, so interlacing is done here: a height
        // of 5 gives rows 0, 4, 2, 1, 3, while `indexes` stays in display order.
        if (image.interlaced) {
            for (const auto &[first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < image.height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < image.height; ++y)
                rows.push_back(y);
        }
        for (const int y : rows) {
            Bytes line(image.indexes.begin() + y * image.width,
                       image.indexes.begin() + (y + 1) * image.width);
            Check(EGifPutLine(gif, line.data(), image.width));
        }
    }
    // Closing writes the GIF's trailer, so `out` must not be returned before it.
    Check(EGifCloseFile(gif, &error));
    return out;
}

} // namespace tesselka::test
