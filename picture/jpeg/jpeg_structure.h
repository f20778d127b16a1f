#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tesselka {

// StructureDamage for a JPEG: it ends before its end-of-image marker.
std::string JpegStructureDamage(std::span<const std::uint8_t> bytes);

} // namespace tesselka
