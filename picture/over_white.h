#pragma once

#include <QImage>

namespace tesselka {

// The picture composed over white, in QImage::Format_RGBX8888: a fully transparent pixel becomes
// white whatever colour it carries, an opaque one keeps its colour. An image in Format_RGB32 is
// opaque already and comes back as it is (the engine reads its words without a copy). Converted
// on the calling thread alone, so that it works where no thread can start. A null image when Qt
// could not allocate the result.
QImage ComposedOverWhite(const QImage &decoded);

} // namespace tesselka
