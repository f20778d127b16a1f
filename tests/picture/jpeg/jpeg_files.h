#pragma once

#include "tests/picture/program_oracle.h"

#include <QImage>

namespace tesselka::test {

// JPEG files for the decoder's tests, written by Qt's writer and by libjpeg.

// A colour picture of `width` x `height` with a pattern that changes along both axes.
QImage PatternImage(int width, int height);

// `image` as Qt writes a JPEG of it, at quality 90.
Bytes Saved(const QImage &image, bool progressive);

// The JPEG with an APP1 EXIF segment stating `orientation` after its start marker.
Bytes WithOrientation(Bytes jpeg, int orientation, bool bigEndian);

// A CMYK JPEG written by libjpeg, with the Adobe marker that says its channels are inverted.
Bytes CmykJpeg(int width, int height);

} // namespace tesselka::test
