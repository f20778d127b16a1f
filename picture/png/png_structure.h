#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tesselka {

// StructureDamage for a PNG: a chunk is cut, has an impossible length or type, or is an image
// chunk (type starting with a capital) with a wrong CRC-32; the first chunk is no valid header;
// no IDAT before IEND.
std::string PngStructureDamage(std::span<const std::uint8_t> bytes);

// PNG's CRC-32 over `bytes` (a chunk's type and data).
std::uint32_t PngCrc32(std::span<const std::uint8_t> bytes);

// The bytes a decoded pixel of the PNG `bytes` counts against the loader's limit: 8 for 16 bits a
// channel, as the header states it, else 4.
int PngBytesPerPixel(std::span<const std::uint8_t> bytes);

} // namespace tesselka
