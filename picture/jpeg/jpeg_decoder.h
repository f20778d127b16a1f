#pragma once

#include "engine/picture_sink.h"

#include <cstdint>
#include <span>

namespace tesselka {

// Decodes the whole JPEG file `file` into `sink` with libjpeg-turbo, row by row: baseline and
// progressive, colour, greyscale, CMYK and YCCK (Adobe's inverted CMYK included), the EXIF
// orientation applied (exif_orientation.h), so that the sink is told the size after the turn.
// libjpeg's default settings (the accurate integer IDCT, fancy upsampling) give the pixels that
// every earlier table of the program was made from.
// Throws ConversionError PictureUndecodable, "the JPEG data is damaged or incomplete (REASON)":
// libjpeg's error as it words it, or its first warning when that says the coded data is damaged
// (IsJpegDamage), before the rows it concerns reach the sink. Never aborts and prints nothing.
// Lets what the sink throws pass.
void DecodeJpeg(std::span<const std::uint8_t> file, PictureSink &sink);

} // namespace tesselka
