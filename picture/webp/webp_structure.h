#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tesselka {

// StructureDamage for a WebP: the RIFF size is impossible or larger than the file, a chunk runs
// past the end of the RIFF container or has an impossible type, the first chunk is none of VP8,
// VP8L and VP8X, or no chunk holds image data (VP8, VP8L or an animation's ANMF).
std::string WebpStructureDamage(std::span<const std::uint8_t> bytes);

// The bytes of a WebP's RIFF container (its size field and the 8 bytes before it); none for a
// start too short to hold it.
std::optional<std::uint64_t> WebpBytesNeeded(std::span<const std::uint8_t> start);

} // namespace tesselka
