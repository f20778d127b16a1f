#pragma once

#include <cstdint>

namespace tesselka {

// The bytes a run allocates for a picture of this size before its passes: the grid and the table
// pass's buffer for one row. With `exact`, also what the exact tiling takes whatever the pixels
// (it asks for the rest once it has counted its corners and chords, and the run refuses then what
// does not fit).
std::uint64_t RunStateBytes(int width, int height, bool exact = false);

} // namespace tesselka
