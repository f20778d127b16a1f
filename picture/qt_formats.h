#pragma once

#include "engine/picture_sink.h"

#include "picture/picture_structure.h"

#include <cstdint>
#include <functional>
#include <span>

namespace tesselka {

// PNG and GIF through Qt's readers, until these formats have decoders of their own: decodes
// `file` whole, composes it over white and hands it to `sink`. `checkSize` is called with the
// size the header states before decoding. Throws ConversionError PictureUndecodable with Qt's
// reason, OutOfMemory when Qt could not allocate.
void DecodeWithQt(std::span<const std::uint8_t> file, PictureFormat format, PictureSink &sink,
                  int allocationLimitMegabytes, const std::function<void(int, int)> &checkSize);

} // namespace tesselka
