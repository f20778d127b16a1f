#pragma once

#include "engine/picture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselka::bench {

// A picture's colours as the exact tiling reads them: one word a pixel, row by row.
inline std::vector<std::int32_t> ColorPlane(const Picture &picture)
{
    std::vector<std::int32_t> color(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            color[static_cast<std::size_t>(y) * picture.width + x]
                = static_cast<std::int32_t>(picture.ColorAt(x, y));
    }
    return color;
}

} // namespace tesselka::bench
