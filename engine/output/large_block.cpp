/*
 * Allocation and release both branch on LargeBlockIsZeroed, so the size alone decides whether a
 * block goes back through munmap or free; a block must therefore be freed with the byte count it
 * was allocated with.
 */
#include "engine/output/large_block.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tesselka {

bool LargeBlockIsZeroed(std::size_t bytes)
{
#ifdef __linux__
    return bytes >= kLargePageBytes;
#else
    static_cast<void>(bytes);
    return false;
#endif
}

std::size_t LargeBlockBytes(std::size_t bytes)
{
    // On Linux 3 MB becomes 4 MB, two whole huge pages, while 1 MB stays as it is.
    return LargeBlockIsZeroed(bytes)
        ? (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes
        : bytes;
}

void *AllocateLargeBlock(std::size_t bytes)
{
#ifdef __linux__
    if (LargeBlockIsZeroed(bytes)) {
        void *block = mmap(nullptr, LargeBlockBytes(bytes), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        madvise(block, LargeBlockBytes(bytes), MADV_HUGEPAGE);
        return block;
    }
#endif
    // malloc(0) may return null, which the check below would take for a failure.
    void *block = std::malloc(bytes > 0 ? bytes : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FreeLargeBlock(void *block, std::size_t bytes)
{
    if (block == nullptr)
        return;
#ifdef __linux__
    if (LargeBlockIsZeroed(bytes)) {
        munmap(block, LargeBlockBytes(bytes));
        return;
    }
#endif
    std::free(block);
}

} // namespace tesselka
