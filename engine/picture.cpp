#include "engine/picture.h"

#include <algorithm>
#include <utility>

namespace tesselka {

Picture Picture::FromWords(int width, int height, std::vector<std::uint32_t> words)
{
    auto storage = std::make_shared<std::vector<std::uint32_t>>(std::move(words));
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.stride = width;
    picture.pixels = storage->data();
    picture.owner = std::move(storage);
    return picture;
}

void SendPicture(const Picture &picture, PictureSink &sink)
{
    sink.Begin(picture.width, picture.height, 0);
    std::uint32_t *plane = sink.Pixels();
    // A transparent pixel of the picture stays transparent where the sink keeps them, and is its
    // background elsewhere, as a decoder composes it.
    const std::uint32_t transparent = sink.Composition().TransparentWord();
    const auto width = static_cast<std::ptrdiff_t>(picture.width);
    // About 64 K pixels between two reports, as a decoder that hands on its rows in strips would.
    const int rowsAtOnce
        = static_cast<int>(std::max<std::ptrdiff_t>(1, 65536 / std::max<std::ptrdiff_t>(width, 1)));
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t *in = picture.pixels + y * picture.stride;
        std::uint32_t *out = plane + y * width;
        for (std::ptrdiff_t x = 0; x < width; ++x) {
            const std::uint32_t color = Picture::ColorOf(in[x]);
            out[x] = color == kTransparent ? transparent : color;
        }
        if ((y + 1) % rowsAtOnce == 0 || y + 1 == picture.height)
            sink.RowsDone(y + 1);
    }
}

} // namespace tesselka
