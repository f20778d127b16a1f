#include "engine/picture.h"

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

} // namespace tesselka
