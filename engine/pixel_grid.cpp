#include "engine/pixel_grid.h"

namespace tesselka {

PixelGrid::PixelGrid(int width, int height) : m_width(width), m_height(height)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Value-initialised: every plane starts at 0, as every run needs.
    m_color = std::make_unique<std::int32_t[]>(count);
    m_colSpan = std::make_unique<std::int32_t[]>(count);
    m_rowSpan = std::make_unique<std::int32_t[]>(count);
}

} // namespace tesselka
