#pragma once

#include "engine/picture.h"

#include <filesystem>

namespace tesselka::bench {

// The kinds of picture the benchmarks use. Photo: a gradient with noise in the low bits, so
// that almost no two neighbours are equal and nearly every pixel becomes a cell. Flat: blocks of
// eight colours with a diagonal band across them, as in pixel art and diagrams. The rest are the
// exact tiling's hardest pictures, whose one colour's region is full of holes and so of crossing
// chords: Dots, white pixels at random on black (`percent` of them, as starfields and speckle);
// Lattice, a white pixel at every `percent`-th column of every `percent`-th row (at least 2);
// Noise, each pixel black or white at random.
enum class Kind { Photo, Flat, Dots, Lattice, Noise };

Picture MakePicture(Kind kind, int width, int height, int percent = 10);

// The kind a name of the command lines and benchmarks stands for ("photo", "flat", "dots",
// "lattice", "noise"); false for any other name.
bool KindNamed(const char *name, Kind &kind);

// Writes the picture as an uncompressed 24-bit BMP. Returns false when the file cannot be written.
bool WriteBmp(const Picture &picture, const std::filesystem::path &path);

} // namespace tesselka::bench
