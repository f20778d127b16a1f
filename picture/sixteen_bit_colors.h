#pragma once

#include "picture/picture_structure.h"

#include <QImage>

namespace tesselka {

// A BMP of 16 bits a pixel as Qt decodes it, its channels widened to the full 0-255 range: Qt
// shifts a 5-bit channel up by 3 bits, so that white comes out #F8F8F8 (#F8FCF8 in 5-6-5) where
// every other decoder gives #FFFFFF. Each channel of `bits` bits becomes its value times 255
// over its largest value, rounded; a value that already fills the range stays as it is.
// `decoded` is Qt's Format_RGB32 or Format_ARGB32 image; any other comes back unchanged.
QImage WidenedSixteenBitColors(QImage decoded, const ChannelBits &bits);

} // namespace tesselka
