#pragma once

#include "picture/decoded_picture.h"
#include "tests/picture/qt_oracle.h"

namespace tesselka::test {

// Expects `decoded` to hold the size and every word of `oracle`; names the first pixels that
// differ and how many do.
void ExpectSamePicture(const DecodedPicture &decoded, const OraclePicture &oracle);

} // namespace tesselka::test
