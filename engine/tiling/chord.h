#pragma once

#include <cstdint>

namespace tesselka::tiling {

enum class Direction : std::uint8_t { East, West, South, North };

// A concave corner: a vertex where three of the four pixels have one colour and the fourth
// another. It is the corner of no rectangle until a cut leaves it in one of the two directions
// that carry on the boundary edges meeting there, away from the odd pixel.
struct Corner
{
    int j;
    std::int16_t i;   // a picture is at most 32768 pixels wide
    Direction across; // the horizontal cut's direction
    Direction along;  // the vertical cut's direction
};

inline std::int16_t ColumnNumber(int i)
{
    return static_cast<std::int16_t>(i);
}

// A segment between two concave corners through the inside of their region, on the line j
// (horizontal) or i (vertical), from `from` to `to`.
struct Chord
{
    int line, from, to;
};

} // namespace tesselka::tiling
