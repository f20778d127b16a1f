#include "engine/conversion.h"

#include <algorithm>
#include <array>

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
    const MergeArea area = MergeAreaFor(m_settings);
    if constexpr (direction == RunDirection::Across) {
        for (int y = area.firstRow; y <= m_maxY; ++y) {
            int k = 0; // merges made so far in the current run of this row
            for (int x = area.firstColumn; x < m_maxX; ++x) {
                // The span limit: a run that has reached it ends, and the next starts at x + 1.
                if (merges(x, y, x + 1, y) && k + 2 <= maxSpan) {
                    m_grid.ColSpan(x, y) = -1;
                    m_grid.ColSpan(x + 1, y) = -1;
                    m_grid.ColSpan(x - k, y) = k + 2; // the head grows by one
                    ++k;
                } else {
                    k = 0;
                }
                Yield();
            }
            UpdateProgress(y, m_maxY);
        }
    } else {
        // Column by column, but swept row by row across a band of columns: walking down one
        // column strides through memory a whole row at a time, several times slower than reading
        // rows. Each column keeps its own run counter, so its comparisons and writes happen in
        // the same order and with the same values as in a plain column loop, and the progress
        // calls come column by column once the band is done.
        constexpr int kBand = 512;
        std::array<int, kBand> runs{}; // k of each column of the band
        for (int band = area.firstColumn; band <= m_maxX; band += kBand) {
            const int bandLast = std::min(band + kBand - 1, static_cast<int>(m_maxX));
            runs.fill(0);
            for (int y = area.firstRow; y < m_maxY; ++y) {
                for (int x = band; x <= bandLast; ++x) {
                    int &run = runs[static_cast<std::size_t>(x - band)];
                    const int k = run;
                    if (merges(x, y, x, y + 1) && k + 2 <= maxSpan) {
                        m_grid.RowSpan(x, y) = -1;
                        m_grid.RowSpan(x, y + 1) = -1;
                        m_grid.RowSpan(x, y - k) = k + 2;
                        run = k + 1;
                    } else {
                        run = 0;
                    }
                    Yield();
                }
            }
            for (int x = band; x <= bandLast; ++x)
                UpdateProgress(x, m_maxX);
        }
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
