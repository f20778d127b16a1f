#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tesselka {

// A decoded picture as the engine reads it: rows of 32-bit words whose low 24 bits hold the colour
// in the Color layout (red in the low byte, blue in the high byte); the top byte is ignored. The
// words belong to whoever decoded the picture and `owner` keeps them alive (the Qt loader keeps
// its QImage there), so handing a picture to the engine copies nothing.
struct Picture
{
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // words from the start of one row to the start of the next
    const std::uint32_t *pixels = nullptr;
    std::shared_ptr<const void> owner;

    // The colour at column x, row y, top byte cleared.
    std::uint32_t ColorAt(int x, int y) const
    {
        return pixels[static_cast<std::ptrdiff_t>(y) * stride + x] & 0x00FFFFFFu;
    }

    // A picture that owns its words, `width` words per row (tests, generated pictures).
    static Picture FromWords(int width, int height, std::vector<std::uint32_t> words);
};

} // namespace tesselka
