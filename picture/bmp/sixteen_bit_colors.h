#pragma once

#include <array>
#include <cstdint>

namespace tesselka {

// A channel of `bits` bits (1 to 7) widened to the full 0-255 range: its value times 255 over its
// largest value, rounded, so that white is #FFFFFF and black #000000 (a plain shift by 8 - bits
// would make white #F8F8F8 in 5-5-5, as Qt's BMP reader gave it before our own). Channels of 8
// bits or more come back as they are.
constexpr std::uint8_t WidenedChannel(std::uint32_t value, int bits)
{
    if (bits < 1 || bits >= 8)
        return static_cast<std::uint8_t>(value);
    const std::uint32_t largest = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

// WidenedChannel for every value of a channel of `bits` bits, for the decoder's inner loop.
std::array<std::uint8_t, 256> WideningTable(int bits);

} // namespace tesselka
