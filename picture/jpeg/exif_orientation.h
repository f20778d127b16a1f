#pragma once

#include <cstdint>
#include <span>

namespace tesselka {

// Whether the APP1 segment `app1` (its data, as libjpeg saves it) is an Exif one: it starts with
// "Exif" and two zero bytes. Other APP1 segments (XMP) may stand before it.
bool IsExifSegment(std::span<const std::uint8_t> app1);

// The orientation (1 to 8) that the Exif segment `app1` states, in either byte order; 1 (as
// stored) when there is none or it cannot be read. Only the first directory (IFD0, the picture's
// own) counts, as in the browsers: the second one describes the thumbnail. Its first orientation
// entry counts, and one that is not a single unsigned short from 1 to 8 means none.
int ExifOrientation(std::span<const std::uint8_t> app1);

// Whether the orientation turns the picture a quarter, so that its width and height swap.
constexpr bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace tesselka
