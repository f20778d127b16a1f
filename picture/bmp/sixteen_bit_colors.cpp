/*
 * Precomputes channel widening so that any byte can index the table.
 */
#include "picture/bmp/sixteen_bit_colors.h"

namespace tesselka {

std::array<std::uint8_t, 256> WideningTable(int bits)
{
    std::array<std::uint8_t, 256> table{};
    // The mask keeps results within a byte: at 5 bits, 33 becomes 1, giving 8, not 271.
    for (std::uint32_t value = 0; value < 256; ++value)
        table[value]
            = WidenedChannel(bits >= 1 && bits < 8 ? value & ((1u << bits) - 1) : value, bits);
    return table;
}

} // namespace tesselka
