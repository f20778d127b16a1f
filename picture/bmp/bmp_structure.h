#pragma once

#include "picture/picture_structure.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tesselka {

// StructureDamage for a BMP: an uncompressed one ends before its last row; the run-length codes
// of an RLE8 or RLE4 one do not set every pixel exactly once (they end early, skip pixels with a
// delta or an early end of line, or run past the end of a row). Empty when whole, or when the
// header is too short or too odd to judge.
std::string BmpStructureDamage(std::span<const std::uint8_t> bytes);

// The size a BMP header states (the 12-byte OS/2 header's 16-bit sides, or the larger headers'
// 32-bit ones, a negative height meaning the top row first); none for a header too short or
// without a size.
std::optional<StatedPictureSize> BmpStatedSize(std::span<const std::uint8_t> bytes);

// The bytes an uncompressed BMP holds by its header (up to its last row's pixels, as
// BmpStructureDamage counts them); none for a run-length coded one or a header too short or odd.
std::optional<std::uint64_t> BmpBytesNeeded(std::span<const std::uint8_t> start);

// The bits of each channel of a BMP of 16 bits a pixel: 5-5-5 for an uncompressed one, what its
// masks say for a BITFIELDS one (alpha 0 when it has none); none for any other BMP.
struct ChannelBits
{
    int red;
    int green;
    int blue;
    int alpha;
};
std::optional<ChannelBits> SixteenBitChannels(std::span<const std::uint8_t> bytes);

} // namespace tesselka
