#pragma once

#include "engine/picture.h"

#include <filesystem>

namespace tesselka::bench {

// The two kinds of picture the benchmarks use. Photo: a gradient with noise in the low bits, so
// that almost no two neighbours are equal and nearly every pixel becomes a cell. Flat: blocks of
// eight colours with a diagonal band across them, as in pixel art and diagrams.
enum class Kind { Photo, Flat };

Picture MakePicture(Kind kind, int width, int height);

// Writes the picture as an uncompressed 24-bit BMP. Returns false when the file cannot be written.
bool WriteBmp(const Picture &picture, const std::filesystem::path &path);

} // namespace tesselka::bench
