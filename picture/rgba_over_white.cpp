/*
 * Composes RGBA pixels over white in place. Alpha 0 needs no branch, since the product is then 0
 * and white 255; c = 200 with a = 128 gives 100 + 127 = 227.
 */
#include "picture/rgba_over_white.h"

namespace tesselka {

void ComposeRgbaOverWhite(std::uint8_t *rgba, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        const std::uint32_t a = rgba[3];
        if (a == 255) { // the common case: opaque pixels only lose their alpha byte
            rgba[3] = 0;
            continue;
        }
        const std::uint32_t white = 255 - a;
        rgba[0] = static_cast<std::uint8_t>(MultiplyByAlpha(rgba[0], a) + white);
        rgba[1] = static_cast<std::uint8_t>(MultiplyByAlpha(rgba[1], a) + white);
        rgba[2] = static_cast<std::uint8_t>(MultiplyByAlpha(rgba[2], a) + white);
        rgba[3] = 0;
    }
}

} // namespace tesselka
