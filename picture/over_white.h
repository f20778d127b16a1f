#pragma once

#include <QImage>

namespace tesselka {

// The picture composed over white, in QImage::Format_RGBX8888: a fully transparent pixel becomes
// white whatever colour it carries, an opaque one keeps its colour. Converted on the calling
// thread alone, so that it works where no thread can start. A null image when Qt could not
// allocate the result.
QImage ComposedOverWhite(const QImage &decoded);

} // namespace tesselka
