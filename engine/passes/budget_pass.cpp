#include "engine/passes/budget_pass.h"

#include "engine/budget/budget_tiling.h"
#include "engine/budget/table_bytes.h"
#include "engine/context/run_context.h"
#include "engine/conversion_error.h"
#include "engine/passes/tiling_observer.h"
#include "engine/pixel_grid.h"
#include "engine/tiling/exact_tiling.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

namespace tesselka {

namespace {

// The progress of the pass spans its tilings: the exact one, when it is tried, takes the first
// half and the lossy one the rest, each line of theirs mapped onto one scale.
constexpr int kProgressSteps = 1 << 20;

// A tiling's observer whose lines cover only [from, to) of the pass's progress.
class PhaseObserver final : public TilingObserver
{
public:
    PhaseObserver(TilingObserver &inner, int from, int to) : m_inner(inner), m_from(from), m_to(to)
    { }

    void Work(long long units) override { m_inner.Work(units); }
    void Line(int current, int last) override
    {
        // The pass's last line is the pass's own, once its table is made.
        const double share = last == 0 ? 1.0 : static_cast<double>(current) / last;
        const int at = m_from + static_cast<int>(share * (m_to - m_from));
        m_inner.Line(std::min(at, kProgressSteps - 1), kProgressSteps);
    }
    void Reserve(std::uint64_t held, std::uint64_t more, std::uint64_t atMost) override
    {
        m_inner.Reserve(held, more, atMost);
    }
    int Workers(long long units, int chunks) override { return m_inner.Workers(units, chunks); }
    void ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting) override
    {
        m_inner.ForChunks(count, workers, work, report, waiting);
    }

private:
    TilingObserver &m_inner;
    int m_from;
    int m_to;
};

// The fewest cells any partition of the picture into rectangles of one colour has: every corner
// of a region of one colour where it turns outwards (a pixel whose neighbours on both sides of
// that corner differ from it, or lie outside the picture) is a corner of one of its rectangles,
// and a rectangle has four. On a photo nearly every pixel has four such corners, so this tells at
// once that its exact table is far above a budget of e-mail.
std::uint64_t CellsAtLeast(const PixelGrid &grid)
{
    const int w = grid.Width();
    const int h = grid.Height();
    std::uint64_t corners = 0;
    for (int y = 0; y < h; ++y) {
        const std::int32_t *row = grid.ColorPlane() + static_cast<std::ptrdiff_t>(y) * w;
        const std::int32_t *above = y > 0 ? row - w : nullptr;
        const std::int32_t *below = y + 1 < h ? row + w : nullptr;
        for (int x = 0; x < w; ++x) {
            const std::int32_t c = row[x];
            const bool left = x == 0 || row[x - 1] != c;
            const bool right = x + 1 == w || row[x + 1] != c;
            const bool up = !above || above[x] != c;
            const bool down = !below || below[x] != c;
            corners += static_cast<unsigned>(left && up) + static_cast<unsigned>(right && up)
                + static_cast<unsigned>(left && down) + static_cast<unsigned>(right && down);
        }
    }
    return (corners + 3) / 4;
}

// Whether the exact table may fit in the budget, by the fewest cells it can have.
bool ExactMayFit(const PixelGrid &grid, const BudgetOptions &options, const TableBytes &bytes)
{
    const std::uint64_t leastCell = std::min(bytes.Cell(1, 1, false), bytes.Cell(1, 1, true));
    return options.pageBytes + bytes.Fixed() + CellsAtLeast(grid) * leastCell <= options.maxBytes;
}

// Tiles the picture exactly: true when its table, options.pageBytes included, fits in the
// budget; otherwise the span planes are 0 again.
bool TileExactWithin(PixelGrid &grid, const BudgetOptions &options, const TableBytes &bytes,
                     TilingObserver &observer)
{
    const std::size_t words = static_cast<std::size_t>(grid.Width()) * grid.Height();
    try {
        TileExactly(grid.ColorPlane(), grid.Width(), grid.Height(), grid.ColSpanPlane(),
                    grid.RowSpanPlane(), observer);
        if (options.pageBytes
                + bytes.Table(grid.ColorPlane(), grid.ColSpanPlane(), grid.RowSpanPlane())
            <= options.maxBytes)
            return true;
    } catch (const ConversionError &error) {
        // Its corners and chords did not fit: the lossy tiling needs far less.
        if (error.Kind() != ErrorKind::OutOfMemory)
            throw;
    } catch (const std::bad_alloc &) { }
    std::fill_n(grid.ColSpanPlane(), words, 0);
    std::fill_n(grid.RowSpanPlane(), words, 0);
    return false;
}

} // namespace

void TileBudget(PixelGrid &grid, const BudgetOptions &options, RunContext &run)
{
    BudgetOutcome done;
    const TableOptions &text = options.table;
    const std::string size = std::to_string(grid.Width()) + " x " + std::to_string(grid.Height());
    ContextObserver observer(grid, run, [&size](std::uint64_t) {
        throw ConversionError(ErrorKind::OutOfMemory,
                              "not enough memory to tile a " + size + " picture within a size");
    });
    const TableBytes exactBytes(text, grid.Width(), grid.Height());
    const bool tryExact = ExactMayFit(grid, options, exactBytes);
    if (tryExact) {
        PhaseObserver exact(observer, 0, kProgressSteps / 2);
        if (TileExactWithin(grid, options, exactBytes, exact)) {
            run.Line(kProgressSteps, kProgressSteps);
            if (options.outcome)
                *options.outcome = done;
            return;
        }
    }

    PhaseObserver lossy(observer, tryExact ? kProgressSteps / 2 : 0, kProgressSteps);
    BudgetTilingOptions budget;
    budget.maxBytes
        = options.maxBytes > options.pageBytes ? options.maxBytes - options.pageBytes : 0;
    budget.text = text;
    BudgetTilingStats stats;
    try {
        stats = TileWithinBytes(grid.ColorPlane(), grid.Width(), grid.Height(), grid.ColSpanPlane(),
                                grid.RowSpanPlane(), budget, lossy);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory,
                              "not enough memory to tile a " + size + " picture within a size");
    }
    if (!stats.fits) {
        throw ConversionError(ErrorKind::TableTooLarge,
                              "no table of this picture fits in " + std::to_string(options.maxBytes)
                                  + " bytes; the smallest takes "
                                  + std::to_string(stats.smallestBytes + options.pageBytes)
                                  + " bytes");
    }
    // The table's grid is the start of the planes, stats.columns slots a row: the run's grid
    // becomes it.
    PixelGrid blocks(stats.columns, stats.rows);
    const std::size_t slots = static_cast<std::size_t>(stats.columns) * stats.rows;
    std::copy_n(grid.ColorPlane(), slots, blocks.ColorPlane());
    std::copy_n(grid.ColSpanPlane(), slots, blocks.ColSpanPlane());
    std::copy_n(grid.RowSpanPlane(), slots, blocks.RowSpanPlane());
    grid = std::move(blocks);
    run.Line(kProgressSteps, kProgressSteps);
    done.lossy = true;
    done.psnr = stats.psnr;
    done.blockWidth = stats.blockWidth;
    done.blockHeight = stats.blockHeight;
    if (options.outcome)
        *options.outcome = done;
}

} // namespace tesselka
