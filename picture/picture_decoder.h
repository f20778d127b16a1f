#pragma once

#include "engine/picture_sink.h"

#include "picture/picture_structure.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tesselka {

// The decoded size above which a picture is refused: 2 GB lets every picture up to 500
// megapixels through (the engine needs 12 bytes per pixel on top, so a few hundred megapixels
// are the practical ceiling anyway) and still turns a header that claims an absurd size into a
// clear message instead of a swapping machine.
inline constexpr int kPictureAllocationLimitMegabytes = 2048;

// Decodes the whole picture file `file` into `sink` with the decoder of its format (chosen by
// content, PictureFormatOf: a GIF saved as .jpg is still a GIF, and a text file named .bmp is
// still text): the first frame of an animated GIF or WebP, the JPEG's EXIF orientation applied,
// pixels that are not opaque composed as the sink's Composition says (over white by default).
// The structure checks (picture_structure.h) run first, and the size the header states is
// checked before the sink's Begin allocates anything.
// Throws ConversionError, each message one line naming the cause:
// - PictureUndecodable: empty, none of the formats, or damaged, with the reason in brackets:
//   what StructureDamage finds, a JPEG whose coded data libjpeg warns about, or what the
//   format's decoder says;
// - PictureTooWide: over kMaxPictureWidth after the EXIF rotation;
// - PictureTooLarge: over `allocationLimitMegabytes` decoded (4 bytes a pixel, 8 for a PNG of
//   16 bits a channel), or a GIF screen of 2^28 pixels or more;
// - OutOfMemory: an allocation of the decoder's failed;
// and lets what the sink throws pass (its own memory check among them). Safe to call from
// several threads at once.
void DecodePicture(std::span<const std::uint8_t> file, PictureSink &sink,
                   int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

} // namespace tesselka
