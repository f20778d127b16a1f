#include "picture/decoded_picture.h"

namespace tesselka {

void DecodedPicture::Begin(int w, int h, std::size_t bytes)
{
    width = w;
    height = h;
    decoderBytes = bytes;
    rowsDone = 0;
    words.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
}

} // namespace tesselka
