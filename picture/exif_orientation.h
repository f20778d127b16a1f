#pragma once

#include <cstdint>
#include <span>

namespace tesselka {

// The orientation (1 to 8) that the EXIF data of a JPEG states: `app1` is the data of its APP1
// segments, one after the other, as libjpeg saves them. 1 (as stored) when there is none or it
// cannot be read. Read the way the program has always read it: the first segment must be the
// EXIF one; the first orientation entry of the image file directories counts, and one that is
// not a single unsigned short from 1 to 8 means none.
int ExifOrientation(std::span<const std::uint8_t> app1);

// Whether the orientation turns the picture a quarter, so that its width and height swap.
constexpr bool SwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace tesselka
