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
    ZeroBlocksOnThreads(&block, 1, 0, 0, {}, {});
}

void TilingState::EndFreshBatch()
{
    EndFreshBatchBeside(
        0, 0, [](int) {}, [](int) {});
}

void TilingState::EndFreshBatchBeside(int count, long long units,
                                      const std::function<void(int chunk)> &work,
                                      const std::function<void(int chunk)> &report)
{
    m_batching = false;
    const int blocks = m_batchBlocks;
    m_batchBlocks = 0;
    ZeroBlocksOnThreads(m_batch.data(), blocks, count, units, work, report);
}

void TilingState::ZeroBlocksOnThreads(const FreshBlock *blocks, int blockCount, int count,
                                      long long units, const std::function<void(int chunk)> &work,
                                      const std::function<void(int chunk)> &report)
{
    // Chunk c of a block is the part of it in the c-th page that it touches.
    const auto skew = [](const FreshBlock &b) {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(b.data) % kLargePageBytes);
    };
    const auto chunksOf = [&](const FreshBlock &b) {
        return static_cast<int>((skew(b) + b.bytes + kLargePageBytes - 1) / kLargePageBytes);
    };
    int pages = 0;
    std::size_t bytes = 0;
    for (int k = 0; k < blockCount; ++k) {
        pages += chunksOf(blocks[k]);
        bytes += blocks[k].bytes;
    }
    if (pages + count == 0)
        return;
    // The pages first, so that their faults start at once; the other work's chunks after them.
    const int workers = std::max(
        1, m_observer.Workers(static_cast<long long>(bytes / sizeof(int)) + units, pages + count));
    m_observer.ForChunks(
        pages + count, workers,
        [&](int chunk, int) {
            if (chunk >= pages) {
                work(chunk - pages);
                return;
            }
            int k = 0;
            while (chunk >= chunksOf(blocks[k]))
                chunk -= chunksOf(blocks[k++]);
            const FreshBlock &b = blocks[k];
            const std::size_t page = static_cast<std::size_t>(chunk) * kLargePageBytes;
            const std::size_t from = page > skew(b) ? page - skew(b) : 0;
            const std::size_t to = std::min(b.bytes, page + kLargePageBytes - skew(b));
            char *const first = static_cast<char *>(b.data) + from;
            if (!b.zero) {
                std::memset(first, 0, to - from);
                return;
            }
            // A word in every page of 4 kB, in case the system gave no huge pages.
            constexpr std::size_t kSmallPage = 4096;
            for (std::size_t at = 0; at < to - from; at += kSmallPage)
                first[at] = 0;
            first[to - from - 1] = 0;
        },
        [&](int chunk) {
            if (chunk >= pages)
                report(chunk - pages);
        });
}

} // namespace tesselka::tiling
