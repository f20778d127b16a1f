#pragma once

#include "picture/picture_structure.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tesselka {

// StructureDamage for a GIF: it ends before its first image is complete, or that image's LZW codes
// give fewer pixels than it has or hold an impossible code (the frames after it are not read).
// A block that is no GIF block stops the walk and is left to the decoder.
std::string GifStructureDamage(std::span<const std::uint8_t> bytes);

// The size of a GIF's logical screen; none for a file too short to hold it.
std::optional<StatedPictureSize> GifStatedSize(std::span<const std::uint8_t> bytes);

} // namespace tesselka
