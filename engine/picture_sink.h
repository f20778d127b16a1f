#pragma once

#include "engine/transparent_color.h"

#include <cstddef>
#include <cstdint>

namespace tesselka {

// Where a decoder puts a picture's pixels: straight into the run's Color plane, as they are
// decoded, with no picture of its own in between. A decoder calls Begin once, from the header and
// before it allocates anything large of its own, then fills the plane that Pixels() gives and
// reports the rows that hold their final colours with RowsDone, in order.
//
// The words are the engine's Color layout, 0x00BBGGRR with the top byte zero, or kTransparent; as
// bytes in memory (little-endian) that is R, G, B, 0, so a decoder that writes RGBA bytes writes
// Color words once it has composed the alpha away as Composition() says and cleared the fourth
// byte (or set it to 1 for a pixel kept transparent).
class PictureSink
{
public:
    virtual ~PictureSink() = default;

    // The picture's size as the table shows it (after an EXIF rotation), and the bytes the
    // decoder will hold beyond the plane while it decodes (its own rows, a GIF's indices), so that
    // the memory check counts them before anything is allocated. Throws ConversionError when the
    // picture cannot be taken (too wide, too large, not enough memory); the decoder lets it pass.
    virtual void Begin(int width, int height, std::size_t decoderBytes) = 0;

    // The plane: width * height words, row y starting at y * width. Valid after Begin.
    virtual std::uint32_t *Pixels() = 0;

    // Rows 0 to rows - 1 hold their final colours (rows only grows). The run reports their progress
    // and yields here, so it may throw ConversionError Cancelled; the decoder lets it pass.
    virtual void RowsDone(int rows) = 0;

    // How pixels that are not opaque become Color words: the background they are composed over,
    // and whether fully transparent ones stay transparent. Asked by the decoder before it writes
    // the plane; a sink that hands the pixels on to another answers what that one answers.
    virtual PixelComposition Composition() const = 0;
};

} // namespace tesselka
