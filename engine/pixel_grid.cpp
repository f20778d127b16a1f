#include "engine/pixel_grid.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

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
#ifdef __linux__
    // Large planes come straight from the system, zeroed, and ask for huge pages: a 12 megapixel
    // plane is then touched in 23 faults of 2 MB instead of 11719 of 4 kB, and a page that the
    // passes first read (the shared zero page) and then write is copied once per 2 MB, each copy
    // stopping every thread of the process to flush its TLB. Where huge pages are off, the advice
    // changes nothing. From one huge page up: a 1000 x 800 plane (3.2 MB in two huge pages
    // instead of 782 small ones) costs at most 2 MB more memory, and a run of such a picture takes
    // 3100 fewer faults.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const std::size_t bytes = count * sizeof(std::int32_t);
    if (bytes >= kHuge) {
        const std::size_t mapped = (bytes + kHuge - 1) / kHuge * kHuge;
        void *plane = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
        if (plane == MAP_FAILED)
            throw std::bad_alloc();
        madvise(plane, mapped, MADV_HUGEPAGE);
        return Plane(static_cast<std::int32_t *>(plane), Free{mapped});
    }
#endif
    // calloc rather than new[]() : a large block comes straight from the system already zeroed,
    // and calloc knows it, where value-initialisation would write all of it once more.
    void *plane = std::calloc(count, sizeof(std::int32_t));
    if (plane == nullptr)
        throw std::bad_alloc();
    return Plane(static_cast<std::int32_t *>(plane));
}

void PixelGrid::Free::operator()(std::int32_t *plane) const
{
#ifdef __linux__
    if (mappedBytes != 0) {
        munmap(plane, mappedBytes);
        return;
    }
#endif
    std::free(plane);
}

} // namespace tesselka
