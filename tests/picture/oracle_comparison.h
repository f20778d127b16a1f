#pragma once

#include "engine/picture_sink.h"
#include "tests/support/decoded_picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tesselka::test {

using Decoder = void (*)(std::span<const std::uint8_t>, PictureSink &);

// Decodes `file` with `decode` into a DecodedPicture and with Qt's reader (qt_oracle.h), and
// expects every row reported done and the same size and words; names the first pixels that
// differ and how many do.
void ExpectDecodedAsQt(Decoder decode, const std::vector<std::uint8_t> &file);

} // namespace tesselka::test
