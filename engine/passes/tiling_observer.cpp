/*
 * Passes a tiling's calls on to the run context, deciding itself only whether a portion of memory
 * is refused. The constructor reads the free memory once as the fixed limit for Reserve, so the
 * observer must exist before the tiling allocates.
 */
#include "engine/passes/tiling_observer.h"

#include "engine/context/run_context.h"
#include "engine/pixel_grid.h"

#include <algorithm>
#include <utility>

namespace tesselka {

ContextObserver::ContextObserver(const PixelGrid &grid, RunContext &run,
                                 std::function<void(std::uint64_t)> refuse)
    : m_grid(grid), m_run(run), m_refuse(std::move(refuse)), m_available(run.MemoryAvailable())
{ }

void ContextObserver::Work(long long units)
{
    m_run.Yield(units);
}

void ContextObserver::Line(int current, int last)
{
    m_run.Line(current, last);
}

void ContextObserver::Reserve(std::uint64_t held, std::uint64_t more, std::uint64_t atMost)
{
    // With 100 bytes free at the start, 70 held and 40 more are refused even if 60 are free now.
    if (held + more > m_available || more > m_run.MemoryAvailable())
        m_refuse(atMost);
}

int ContextObserver::Workers(long long units, int chunks)
{
    const long long pixels = static_cast<long long>(m_grid.Width()) * m_grid.Height();
    // At least 1, whatever WorkersFor gives; ForChunks passes that 1 to RunChunks as 0.
    return std::max(1, m_run.WorkersFor(units, chunks, pixels));
}

void ContextObserver::ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                                const std::function<void(int)> &report,
                                const std::function<void()> &waiting)
{
    // ahead = count: the chunks hold no memory of their own waiting to be reported.
    m_run.RunChunks(workers > 1 ? workers : 0, count, count, work, report, waiting);
}

} // namespace tesselka
