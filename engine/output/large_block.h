#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace tesselka {

// Blocks for the large planes and work arrays of a run. From one huge page (2 MB) up a block comes
// straight from the system, zeroed, in whole huge pages, and asks for huge pages: 12 megapixels
// of one plane are then touched in 23 faults of 2 MB instead of 11719 of 4 kB, and a page that is
// first read (the shared zero page) and then written is copied once per 2 MB, each copy stopping
// every thread of the process to flush its TLB. Where huge pages are off, the advice changes
// nothing. Smaller blocks come from the heap, not zeroed. Both throw std::bad_alloc.
void *AllocateLargeBlock(std::size_t bytes);
// The huge page: the block's unit from the system, and the unit in which its pages are faulted
// in on Linux, where huge pages are on.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
void FreeLargeBlock(void *block, std::size_t bytes);
// What a block of `bytes` takes from the system.
std::size_t LargeBlockBytes(std::size_t bytes);
// Whether a block of `bytes` comes from the system, zeroed.
bool LargeBlockIsZeroed(std::size_t bytes);

// A vector's allocator for work arrays that threads fill: large blocks as above, and elements
// that resize() adds left as they are (a type with a constructor still gets it), so that the
// threads that first write a block fault its pages in side by side, instead of the thread that
// sizes it one after another.
template<typename T>
class LargeBlockAllocator
{
public:
    using value_type = T;
    LargeBlockAllocator() = default;
    template<typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U> &) noexcept
    { }
    T *allocate(std::size_t n) { return static_cast<T *>(AllocateLargeBlock(n * sizeof(T))); }
    void deallocate(T *block, std::size_t n) noexcept { FreeLargeBlock(block, n * sizeof(T)); }
    template<typename U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template<typename U, typename... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
    template<typename U>
    bool operator==(const LargeBlockAllocator<U> &) const noexcept
    {
        return true;
    }
};

template<typename T>
using LargeArray = std::vector<T, LargeBlockAllocator<T>>;

} // namespace tesselka
