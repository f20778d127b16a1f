#include "engine/exact_pass.h"

#include "engine/conversion_error.h"
#include "engine/picture_limits.h"
#include "engine/pixel_grid.h"
#include "engine/run/run_context.h"
#include "engine/run/run_host.h"
#include "engine/run/run_memory.h"
#include "engine/tiling/exact_tiling.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace tesselka {

namespace {

// The tiling's work and lines become the run's yields and progress calls, so the window stays
// responsive, the panel moves and a stop request ends the tiling like any other pass; its chunks
// go to the run's threads, and its portions of memory are checked against the host's.
class ContextObserver final : public TilingObserver
{
public:
    ContextObserver(const PixelGrid &grid, RunContext &run)
        : m_grid(grid), m_run(run),
          // What the host had free as the tiling began, with the grid already in it: the
          // tiling's portions together must fit in it, and each one in what is free when it is
          // asked for.
          m_available(run.Host().MemoryAvailable())
    { }

    void Work(long long units) override { m_run.Yield(units); }
    void Line(int current, int last) override { m_run.Line(current, last); }
    void Reserve(std::uint64_t held, std::uint64_t more, std::uint64_t atMost) override
    {
        // The message names the most the run may need, grid included, as far as the tiling has
        // counted: with that much it converts.
        if (held + more > m_available || more > m_run.Host().MemoryAvailable())
            FailExactOutOfMemory(m_grid.Width(), m_grid.Height(),
                                 RunStateBytes(m_grid.Width(), m_grid.Height(), true) + atMost);
    }
    int Workers(long long units, int chunks) override
    {
        const long long pixels = static_cast<long long>(m_grid.Width()) * m_grid.Height();
        return std::max(1, m_run.WorkersFor(units, chunks, pixels));
    }
    void ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting) override
    {
        // ahead = count: the chunks hold no memory of their own waiting to be reported.
        m_run.RunChunks(workers > 1 ? workers : 0, count, count, work, report, waiting);
    }

private:
    const PixelGrid &m_grid;
    RunContext &m_run;
    std::uint64_t m_available;
};

} // namespace

void TileExact(PixelGrid &grid, RunContext &run)
{
    ContextObserver observer(grid, run);
    try {
        TileExactly(grid.ColorPlane(), grid.Width(), grid.Height(), grid.ColSpanPlane(),
                    grid.RowSpanPlane(), observer);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory,
                              "not enough memory to tile a " + std::to_string(grid.Width())
                                  + " x " + std::to_string(grid.Height()) + " picture exactly");
    }
}

} // namespace tesselka
