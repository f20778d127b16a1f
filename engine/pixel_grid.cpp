#include "engine/pixel_grid.h"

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
    // calloc rather than new[]() : a large block comes straight from the system already zeroed,
    // and calloc knows it, where value-initialisation would write all of it once more.
    void *plane = std::calloc(count, sizeof(std::int32_t));
    if (plane == nullptr)
        throw std::bad_alloc();
    return Plane(static_cast<std::int32_t *>(plane));
}

} // namespace tesselka
