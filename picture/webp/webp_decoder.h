#pragma once

#include "engine/picture_sink.h"

#include <cstdint>
#include <span>

namespace tesselka {

// Decodes the WebP file `file` into `sink`: lossy, lossless, with or without alpha, composed as
// the sink's Composition says (over white by default). Of an animation the first frame, as the
// container defines it: drawn at its offset onto a canvas that starts fully transparent (the
// background colour of the ANIM chunk is only a hint, which the format lets a viewer ignore, and
// libwebp's own animation decoder ignores), so the canvas outside the frame is transparent;
// blending the first frame onto a transparent canvas leaves it as it is.
// Rows reach the sink as libwebp decodes them: the file is fed to its incremental decoder a piece
// at a time, which writes RGBA rows straight into the plane.
// Throws ConversionError PictureUndecodable when the container or the bitstream cannot be decoded
// ("the WebP data is damaged or incomplete (…)"), and whatever the sink throws.
void DecodeWebp(std::span<const std::uint8_t> file, PictureSink &sink);

} // namespace tesselka
