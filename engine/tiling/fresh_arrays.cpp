#include "engine/tiling/tiling_state.h"

#include <cstdint>
#include <cstring>

// The tiling's tables over all corners and chords are fresh memory, whose pages the system
// zeroes as each is first written: on 16 MP of dots 270 MB of them, and where the system has to
// fetch a page before it zeroes it, a few milliseconds for each page of 2 MB. So the tables'
// pages are faulted in on the threads, a page a chunk, several tables in one sweep.

namespace tesselka::tiling {

void TilingState::ZeroOnThreads(FreshBlock block)
{
    if (block.bytes == 0)
        return;
    if (m_batching && m_batchBlocks < static_cast<int>(m_batch.size())) {
        m_batch[static_cast<std::size_t>(m_batchBlocks++)] = block;
        return;
    }
    ZeroBlocksOnThreads(&block, 1);
}

void TilingState::EndFreshBatch()
{
    m_batching = false;
    ZeroBlocksOnThreads(m_batch.data(), m_batchBlocks);
    m_batchBlocks = 0;
}

void TilingState::ZeroBlocksOnThreads(const FreshBlock *blocks, int count)
{
    // Chunk c of a block is the part of it in the c-th page that it touches.
    const auto skew = [](const FreshBlock &b) {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(b.data) % kLargePageBytes);
    };
    const auto chunksOf = [&](const FreshBlock &b) {
        return static_cast<int>((skew(b) + b.bytes + kLargePageBytes - 1) / kLargePageBytes);
    };
    int chunks = 0;
    std::size_t bytes = 0;
    for (int k = 0; k < count; ++k) {
        chunks += chunksOf(blocks[k]);
        bytes += blocks[k].bytes;
    }
    if (chunks == 0)
        return;
    const int workers
        = std::max(1, m_observer.Workers(static_cast<long long>(bytes / sizeof(int)), chunks));
    m_observer.ForChunks(
        chunks, workers,
        [&](int chunk, int) {
            int k = 0;
            while (chunk >= chunksOf(blocks[k]))
                chunk -= chunksOf(blocks[k++]);
            const FreshBlock &b = blocks[k];
            const std::size_t page = static_cast<std::size_t>(chunk) * kLargePageBytes;
            const std::size_t from = page > skew(b) ? page - skew(b) : 0;
            const std::size_t to = std::min(b.bytes, page + kLargePageBytes - skew(b));
            std::memset(static_cast<char *>(b.data) + from, 0, to - from);
        },
        [](int) {});
}

} // namespace tesselka::tiling
