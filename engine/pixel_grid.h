#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tesselka {

// The picture as the passes work on it: three planes of 32-bit signed values over the positions
// (x, y), x from 0 to width - 1 and y from 0 to height - 1, 12 bytes per pixel.
//   Color    0x00BBGGRR, red in the low byte
//   ColSpan  0 not merged, -1 covered by a run starting further left, n >= 2 heads a run of n
//   RowSpan  the same downwards
// Every value is 0 when the grid is made. Each plane is stored row by row, so x + 1 is the next
// word; the accessors are plain indexed accesses (bounds are asserted in debug builds only).
class PixelGrid
{
public:
    PixelGrid() = default;
    // Throws std::bad_alloc when the planes cannot be allocated.
    PixelGrid(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    std::int32_t &Color(int x, int y) { return m_color[Index(x, y)]; }
    std::int32_t &ColSpan(int x, int y) { return m_colSpan[Index(x, y)]; }
    std::int32_t &RowSpan(int x, int y) { return m_rowSpan[Index(x, y)]; }
    std::int32_t Color(int x, int y) const { return m_color[Index(x, y)]; }
    std::int32_t ColSpan(int x, int y) const { return m_colSpan[Index(x, y)]; }
    std::int32_t RowSpan(int x, int y) const { return m_rowSpan[Index(x, y)]; }

    // The planes as flat arrays, row by row (position (x, y) at y * Width() + x), for passes that
    // sweep them with their own indices.
    std::int32_t *ColorPlane() { return m_color.get(); }
    std::int32_t *ColSpanPlane() { return m_colSpan.get(); }
    std::int32_t *RowSpanPlane() { return m_rowSpan.get(); }
    const std::int32_t *ColorPlane() const { return m_color.get(); }
    const std::int32_t *ColSpanPlane() const { return m_colSpan.get(); }
    const std::int32_t *RowSpanPlane() const { return m_rowSpan.get(); }

    // Bytes the planes take for a picture of this size.
    static std::size_t BytesFor(int width, int height)
    {
        return std::size_t{3} * sizeof(std::int32_t) * static_cast<std::size_t>(width)
            * static_cast<std::size_t>(height);
    }

private:
    std::size_t Index(int x, int y) const
    {
        assert(x >= 0 && x < m_width && y >= 0 && y < m_height);
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width)
            + static_cast<std::size_t>(x);
    }

    // Frees a plane as it was allocated: a large block (see AllocateLargeBlock) or from calloc.
    struct Free
    {
        std::size_t largeBytes; // 0 (as value-initialised): calloc
        void operator()(std::int32_t *plane) const;
    };
    using Plane = std::unique_ptr<std::int32_t[], Free>;
    static Plane ZeroPlane(std::size_t count);

    int m_width = 0;
    int m_height = 0;
    Plane m_color;
    Plane m_colSpan;
    Plane m_rowSpan;
};

} // namespace tesselka
