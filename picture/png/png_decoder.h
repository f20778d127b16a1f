#pragma once

#include "engine/picture_sink.h"

#include <cstdint>
#include <span>

namespace tesselka {

// Decodes the whole PNG file `file` into `sink`: every colour type and bit depth, palettes with
// or without transparency, the tRNS colour key, Adam7 interlacing, each pixel composed as the
// sink's Composition says (over white by default; alpha 0 becomes kTransparent where the sink
// keeps them).
// The pixels are those that Qt's PNG reader gave, composed as the loader composed them:
// - samples of 16 bits become 8 as c * 255 / 65535 rounded; with alpha, the colour is first
//   multiplied by the alpha in 16 bits (rounded), then both are reduced so;
// - a palette index past the palette takes the colour of index 0 (of a one-bit palette: a
//   transparent pixel), but for an interlaced picture of 1, 2 or 4 bits, where it is black;
// - the tRNS colour key of a 16-bit RGB picture makes its pixels transparent (Qt's reader
//   garbled such pictures, reading their 6-byte pixels as 8-byte ones);
// - gAMA, cHRM, sRGB and iCCP do not change the samples;
// - a chunk other than an image chunk whose checksum is wrong is passed over.
// Rows reach the sink as they are decoded; those of an interlaced picture all at once at the end,
// as only the last pass completes them.
// Throws ConversionError PictureUndecodable with libspng's reason when the data cannot be decoded
// ("the PNG data is damaged or incomplete (…)"), and whatever the sink throws. Needs the
// structure check of the file to have passed first only for a clearer reason; any bytes are safe.
void DecodePng(std::span<const std::uint8_t> file, PictureSink &sink);

} // namespace tesselka
