#pragma once

#include <cstddef>
#include <cstdint>

namespace tesselka {

// Turns `count` pixels of R, G, B, A bytes (straight, not premultiplied alpha) into the engine's
// Color words in place, each composed over white: a fully transparent pixel becomes white whatever
// colour it carries, an opaque one keeps its colour, and the fourth byte becomes zero.
// Each channel becomes MultiplyByAlpha(c, a) + 255 - a, the premultiplied colour plus the white
// that shows through, in integers.
void ComposeRgbaOverWhite(std::uint8_t *rgba, std::size_t count);

// c * a / 255 for bytes c and a, rounded as the common premultiplying formula (t + t / 256 + 128)
// / 256 rounds it: to the nearest integer but for two products (251 * 223 and 253 * 191), which
// it rounds down. Tables made before the decoders were our own were composed so, and a table
// does not change its bytes when its decoder changes.
constexpr std::uint32_t MultiplyByAlpha(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

} // namespace tesselka
