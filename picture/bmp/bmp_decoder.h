#pragma once

#include "engine/picture_sink.h"

#include <cstdint>
#include <span>

namespace tesselka {

// Decodes the whole BMP file `file` into `sink`, row by row: every variant Windows and OS/2 write
// (1, 4, 8, 16, 24 and 32 bits a pixel; palettes; RLE8 and RLE4; BITFIELDS and ALPHABITFIELDS
// masks, the alpha mask of the larger headers; top row first or last; the 12-byte OS/2 header).
// Colours as the program has always given them: indices past the palette black, channels of
// 16-bit pixels widened to the full range (sixteen_bit_colors.h), narrow masks of 32-bit pixels
// widened by repeating their bits, alpha composed as the sink's Composition says (over white
// by default; kTransparent for alpha 0 where it keeps them). Run-length codes are expected to
// set every pixel once, as StructureDamage checks before.
// Throws ConversionError PictureUndecodable ("the BMP data is damaged or incomplete (…)") for a
// header no BMP has or data that ends early, and lets what the sink throws pass.
void DecodeBmp(std::span<const std::uint8_t> file, PictureSink &sink);

} // namespace tesselka
