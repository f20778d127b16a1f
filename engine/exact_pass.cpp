#include "engine/conversion.h"
#include "engine/conversion_error.h"
#include "engine/exact_tiling.h"
#include "engine/picture_limits.h"
#include "engine/run_host.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>

namespace tesselka {

namespace {

// The tiling's work and lines become the run's yields and progress calls, so the window stays
// responsive, the panel moves and a stop request ends the tiling like any other pass; its chunks
// go to the run's threads.
class RunObserver final : public TilingObserver
{
public:
    using Yield = std::function<void(long long)>;
    using Progress = std::function<void(int, int)>;
    using Threads = std::function<int(long long, int)>;
    using Chunks = std::function<void(int, int, const std::function<void(int, int)> &,
                                      const std::function<void(int)> &,
                                      const std::function<void()> &)>;
    using Memory = std::function<void(std::uint64_t, std::uint64_t, std::uint64_t)>;
    RunObserver(Yield yield, Progress progress, Threads threads, Chunks chunks, Memory memory)
        : m_yield(std::move(yield)), m_progress(std::move(progress)),
          m_threads(std::move(threads)), m_chunks(std::move(chunks)), m_memory(std::move(memory))
    { }
    void Work(long long units) override { m_yield(units); }
    void Reserve(std::uint64_t held, std::uint64_t more, std::uint64_t atMost) override
    {
        m_memory(held, more, atMost);
    }
    void Line(int current, int last) override { m_progress(current, last); }
    int Workers(long long units, int chunks) override { return m_threads(units, chunks); }
    void ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting) override
    {
        m_chunks(count, workers, work, report, waiting);
    }

private:
    Yield m_yield;
    Progress m_progress;
    Threads m_threads;
    Chunks m_chunks;
    Memory m_memory;
};

} // namespace

void Conversion::TileExact()
{
    BeginPass("TileExact");
    // What the host had free as the tiling began, with the grid already in it: the tiling's
    // portions together must fit in it, and each one in what is free when it is asked for.
    const std::uint64_t available = m_host.MemoryAvailable();
    RunObserver observer(
        [this](long long units) { Yield(units); },
        [this](int current, int last) { UpdateProgress(current, last); },
        [this](long long units, int chunks) {
            const long long pixels = static_cast<long long>(m_grid.Width()) * m_grid.Height();
            return std::max(1, WorkersFor(units, chunks, pixels));
        },
        [this](int count, int workers, const std::function<void(int, int)> &work,
               const std::function<void(int)> &report, const std::function<void()> &waiting) {
            // ahead = count: the chunks hold no memory of their own waiting to be reported.
            RunChunks(workers > 1 ? workers : 0, count, count, work, report, waiting);
        },
        [this, available](std::uint64_t held, std::uint64_t more, std::uint64_t atMost) {
            // The message names the most the run may need, grid included, as far as the tiling
            // has counted: with that much it converts.
            if (held + more > available || more > m_host.MemoryAvailable())
                FailExactOutOfMemory(m_grid.Width(), m_grid.Height(),
                                     RunStateBytes(m_grid.Width(), m_grid.Height(), true)
                                         + atMost);
        });
    try {
        TileExactly(m_grid.ColorPlane(), m_grid.Width(), m_grid.Height(), m_grid.ColSpanPlane(),
                    m_grid.RowSpanPlane(), observer);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory,
                              "not enough memory to tile a " + std::to_string(m_grid.Width())
                                  + " x " + std::to_string(m_grid.Height()) + " picture exactly");
    }
}

} // namespace tesselka
