#pragma once

#include "bench_pictures.h"

#include <cstdint>
#include <vector>

namespace tesselka::bench {

// The benchmark pictures as files of each format the decoders read, encoded by the formats' own
// libraries: the input of the decoders' benchmarks.

// RGB PNG, 8 bits a channel, without interlacing or with Adam7.
std::vector<std::uint8_t> EncodePng(const Picture &picture, bool interlaced);

// GIF of one image, its colours reduced to 3-3-2 bits so that 256 indexes hold them.
std::vector<std::uint8_t> EncodeGif(const Picture &picture);

// WebP, lossy at quality 75 or lossless.
std::vector<std::uint8_t> EncodeWebp(const Picture &picture, bool lossless);

} // namespace tesselka::bench
