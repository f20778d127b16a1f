#pragma once

#include "engine/picture_sink.h"

#include <cstdint>
#include <span>

namespace tesselka {

// The largest logical screen, in pixels, that a GIF may have: 2^28 - 1, the limit of the reader
// that decoded GIFs before (a screen of 2^28 pixels took 1 GB in its 32-bit pixels).
inline constexpr std::int64_t kMaxGifPixels = (std::int64_t{1} << 28) - 1;

// Decodes the first image of the GIF file `file` (the first frame of an animation) into `sink`,
// drawn onto the logical screen as Qt's GIF reader drew it, its transparent pixels the sink's
// Composition().TransparentWord() (white by default, kTransparent where the sink keeps them):
// - the picture is the logical screen (a side of 0 in the screen descriptor takes the image's
//   extent), widened to hold an image that reaches past it, as Chromium draws it;
// - with a transparent index (a graphic control extension before the image), or where the sink
//   keeps transparent pixels, that index and every part of the screen the image leaves uncovered
//   are transparent;
// - otherwise the uncovered parts have the background colour of the global colour table, or
//   are black when the file has none (Qt gave black, from memory it had not filled, when the
//   image had a table of its own); an image of no width or height leaves the whole screen so;
// - an index past the colour table is transparent, and every index is black when there is no
//   table (transparent with a transparent index);
// - interlaced images are put in their rows' order (Qt misplaced rows of images 3 or 4 rows
//   high).
// Rows reach the sink as they are decoded (all at once at the end when interlaced).
// Throws ConversionError PictureTooLarge when the screen has more than kMaxGifPixels
// ("picture is W x H pixels; at most 268435455 are supported in a GIF"), PictureUndecodable with
// giflib's failure in our words when the data cannot be decoded ("the GIF data is damaged or
// incomplete (…)"),
// and whatever the sink throws. The structure check (picture_structure.h) is meant to run first:
// giflib gives the pixels that an image's codes never reach the colour of index 0.
void DecodeGif(std::span<const std::uint8_t> file, PictureSink &sink);

} // namespace tesselka
