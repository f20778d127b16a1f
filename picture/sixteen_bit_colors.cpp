#include "picture/sixteen_bit_colors.h"

#include <array>
#include <cstdint>

namespace tesselka {

namespace {

using Table = std::array<std::uint8_t, 256>;

// From the 8-bit value Qt gives a channel of `bits` bits (the bits at the top) to the widened
// one. The channel's own value is read back from the top bits, so a decoder that already widens
// gives the same result.
Table WideningTable(int bits)
{
    Table table{};
    for (int value = 0; value < 256; ++value) {
        if (bits < 1 || bits >= 8) {
            table[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(value);
            continue;
        }
        const int largest = (1 << bits) - 1;
        const int own = value >> (8 - bits);
        table[static_cast<std::size_t>(value)]
            = static_cast<std::uint8_t>((own * 255 + largest / 2) / largest);
    }
    return table;
}

} // namespace

QImage WidenedSixteenBitColors(QImage decoded, const ChannelBits &bits)
{
    const bool alpha = decoded.format() == QImage::Format_ARGB32;
    if (!alpha && decoded.format() != QImage::Format_RGB32)
        return decoded;
    const Table red = WideningTable(bits.red), green = WideningTable(bits.green),
                blue = WideningTable(bits.blue), opacity = WideningTable(alpha ? bits.alpha : 8);
    for (int y = 0; y < decoded.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(decoded.scanLine(y));
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb c = row[x];
            row[x] = qRgba(red[static_cast<std::size_t>(qRed(c))],
                           green[static_cast<std::size_t>(qGreen(c))],
                           blue[static_cast<std::size_t>(qBlue(c))],
                           alpha ? opacity[static_cast<std::size_t>(qAlpha(c))] : 255);
        }
    }
    return decoded;
}

} // namespace tesselka
