#pragma once

#include "engine/tiling/exact_tiling.h"

#include <cstdint>
#include <functional>

namespace tesselka {

class PixelGrid;
class RunContext;

// A tiling's reports as a run's: its work and lines become the run's yields and progress calls,
// so the window stays responsive, the panel moves and a stop request ends the tiling like any
// other pass; its chunks go to the run's threads; and its portions of memory are checked against
// what the host had free as the tiling began (the grid already in it): all of them together must
// fit in that, and each one in what is free when it is asked for. One that does not is refused
// by `refuse(atMost)`, which throws, with the most the tiling may hold as far as it has counted.
class ContextObserver final : public TilingObserver
{
public:
    ContextObserver(const PixelGrid &grid, RunContext &run,
                    std::function<void(std::uint64_t atMost)> refuse);

    void Work(long long units) override;
    void Line(int current, int last) override;
    void Reserve(std::uint64_t held, std::uint64_t more, std::uint64_t atMost) override;
    int Workers(long long units, int chunks) override;
    void ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting) override;

private:
    const PixelGrid &m_grid;
    RunContext &m_run;
    std::function<void(std::uint64_t)> m_refuse;
    std::uint64_t m_available;
};

} // namespace tesselka
