#pragma once

#include "engine/picture.h"
#include "engine/settings/conversion_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {

// The whole conversion written the plain way, step by step as the format is defined: no buffers,
// no caches, no sweeping order other than the obvious one. It is slow and kept only as the oracle
// that the engine's fast passes are compared with.
struct ReferenceResult
{
    int width = 0;
    int height = 0;
    std::vector<std::int32_t> color, colSpan, rowSpan; // row by row
    std::vector<std::string> lines;                    // MaxY + 11 entries
    std::string file;                                  // the bytes of the written file
};

ReferenceResult ReferenceConversion(const Picture &picture, const ConversionSettings &settings);

} // namespace tesselka::test
