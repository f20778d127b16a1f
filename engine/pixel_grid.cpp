#include "engine/pixel_grid.h"

#include "engine/output/large_block.h"

#include <new>

namespace tesselka {

PixelGrid::PixelGrid(int width, int height) : m_width(width), m_height(height)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    m_color = ZeroPlane(count);
    m_colSpan = ZeroPlane(count);
    m_rowSpan = ZeroPlane(count);
}

PixelGrid::Plane PixelGrid::ZeroPlane(std::size_t count)
{
    // Large planes come from the system, zeroed, in huge pages (see AllocateLargeBlock). From one
    // huge page up: a 1000 x 800 plane (3.2 MB in two huge pages instead of 782 small ones) costs
    // at most 2 MB more memory, and a run of such a picture takes 3100 fewer faults.
    const std::size_t bytes = count * sizeof(std::int32_t);
    if (LargeBlockIsZeroed(bytes))
        return Plane(static_cast<std::int32_t *>(AllocateLargeBlock(bytes)), Free{bytes});
    // calloc rather than new[]() : a large block comes straight from the system already zeroed,
    // and calloc knows it, where value-initialisation would write all of it once more.
    void *plane = std::calloc(count, sizeof(std::int32_t));
    if (plane == nullptr)
        throw std::bad_alloc();
    return Plane(static_cast<std::int32_t *>(plane));
}

void PixelGrid::Free::operator()(std::int32_t *plane) const
{
    if (largeBytes != 0) {
        FreeLargeBlock(plane, largeBytes);
        return;
    }
    std::free(plane);
}

} // namespace tesselka
