/*
 * Sizes and zeroes the plane before a decoder writes through Pixels.
 */
#include "picture/decoded_picture.h"

#include "engine/picture_limits.h"

#include <new>

namespace tesselka {

void DecodedPicture::Begin(int w, int h, std::size_t bytes)
{
    width = w;
    height = h;
    decoderBytes = bytes;
    rowsDone = 0;
    try {
        // Widened before multiplying: 50000 by 50000 would overflow an int.
        words.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc &) {
        words = {};
        FailOutOfMemory(w, h);
    }
}

} // namespace tesselka
