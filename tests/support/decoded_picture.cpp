/*
 * Decodes a picture into memory outside a run: both functions fill a local DecodedPicture, whose
 * Begin sizes the words the decoder then writes through Pixels, and return it.
 */
#include "tests/support/decoded_picture.h"

#include "engine/picture_limits.h"
#include "picture/picture_decoder.h"
#include "picture/picture_loader.h"

#include <new>

namespace tesselka {

void DecodedPicture::Begin(int w, int h, std::size_t bytes)
{
    width = w;
    height = h;
    decoderBytes = bytes;
    rowsDone = 0;
    try {
        // Both sides are widened before multiplying: 50000 x 50000 is 2500000000, more than a
        // 32-bit int holds.
        words.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc &) {
        words = {};
        FailOutOfMemory(w, h);
    }
}

DecodedPicture DecodedPictureOf(std::span<const std::uint8_t> file, int allocationLimitMegabytes,
                                const PixelComposition &composition)
{
    DecodedPicture picture;
    // Set before decoding, as the sink's Composition must already answer with it during the call.
    picture.composition = composition;
    DecodePicture(file, picture, allocationLimitMegabytes);
    return picture;
}

DecodedPicture LoadDecodedPicture(const std::filesystem::path &path, int allocationLimitMegabytes,
                                  const PixelComposition &composition)
{
    DecodedPicture picture;
    picture.composition = composition;
    LoadPicture(path, picture, allocationLimitMegabytes);
    return picture;
}

} // namespace tesselka
