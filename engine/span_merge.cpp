#include "engine/conversion.h"

namespace tesselka {

namespace {

// The part of the grid the span merges work on: the skip options keep row 0 and column 0 out of
// every merge, in all four passes alike.
struct MergeArea
{
    int firstRow;
    int firstColumn;
};

MergeArea MergeAreaFor(const ConversionSettings &s)
{
    return {s.ColspanSkipTopLine ? 1 : 0, s.RowspanSkipLeftLine ? 1 : 0};
}

} // namespace

template<Conversion::RunDirection direction, class MergeTest>
void Conversion::MergeRuns(int maxSpan, MergeTest merges)
{
    const bool across = direction == RunDirection::Across;
    const MergeArea area = MergeAreaFor(m_settings);
    const int firstLine = across ? area.firstRow : area.firstColumn;
    const int lastLine = across ? m_maxY : m_maxX;
    const int firstCell = across ? area.firstColumn : area.firstRow;
    const int lastCell = across ? m_maxX : m_maxY;
    for (int line = firstLine; line <= lastLine; ++line) {
        int k = 0; // merges made so far in the current run of this line
        for (int i = firstCell; i < lastCell; ++i) {
            const int x = across ? i : line;
            const int y = across ? line : i;
            const int nx = across ? x + 1 : x;
            const int ny = across ? y : y + 1;
            // The span limit: a run that has reached it ends, and the next starts at the neighbour.
            if (merges(x, y, nx, ny) && k + 2 <= maxSpan) {
                auto mark = [this](int mx, int my) -> std::int32_t & {
                    return across ? m_grid.ColSpan(mx, my) : m_grid.RowSpan(mx, my);
                };
                mark(x, y) = -1;
                mark(nx, ny) = -1;
                mark(across ? x - k : x, across ? y : y - k) = k + 2; // the head grows by one
                ++k;
            } else {
                k = 0;
            }
            Yield();
        }
        UpdateProgress(line, lastLine);
    }
}

// Horizontal runs of one colour become COLSPAN heads. RowSpan is only read: a cell that already
// lies in a vertical run ends the horizontal run and starts none.
void Conversion::MergeColspan()
{
    BeginPass("MergeColspan");
    const PixelGrid &g = m_grid;
    MergeRuns<RunDirection::Across>(kMaxColSpan, [&g](int x, int y, int nx, int ny) {
        return g.Color(x, y) == g.Color(nx, ny) && g.RowSpan(x, y) == 0 && g.RowSpan(nx, ny) == 0;
    });
}

// Vertical runs of one colour become ROWSPAN heads, keeping off the cells of horizontal runs.
void Conversion::MergeRowspan()
{
    BeginPass("MergeRowspan");
    const PixelGrid &g = m_grid;
    MergeRuns<RunDirection::Down>(kMaxRowSpan, [&g](int x, int y, int nx, int ny) {
        return g.Color(x, y) == g.Color(nx, ny) && g.ColSpan(x, y) == 0 && g.ColSpan(nx, ny) == 0;
    });
}

// After MergeColspan and MergeRowspan: stacks cells of one colour with equal ColSpan marks, so
// that horizontal runs of the same start and width in consecutive rows become one block. Runs of
// ColSpan 0 come out as MergeRowspan left them.
void Conversion::MergeBothspanDown()
{
    BeginPass("MergeBothspanDown");
    const PixelGrid &g = m_grid;
    MergeRuns<RunDirection::Down>(kMaxRowSpan, [&g](int x, int y, int nx, int ny) {
        return g.Color(x, y) == g.Color(nx, ny) && g.ColSpan(x, y) == g.ColSpan(nx, ny);
    });
}

// The mirror image for the rowspan-first order: joins cells of one colour with equal RowSpan
// marks, so that vertical runs of the same start and height in adjacent columns become one block.
void Conversion::MergeBothspanAcross()
{
    BeginPass("MergeBothspanAcross");
    const PixelGrid &g = m_grid;
    MergeRuns<RunDirection::Across>(kMaxColSpan, [&g](int x, int y, int nx, int ny) {
        return g.Color(x, y) == g.Color(nx, ny) && g.RowSpan(x, y) == g.RowSpan(nx, ny);
    });
}

} // namespace tesselka
