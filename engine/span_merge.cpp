#include "engine/conversion.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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

template<Conversion::RunDirection direction, Conversion::MarkTest test>
void Conversion::MergeRuns()
{
    constexpr bool kAcross = direction == RunDirection::Across;
    // Browsers clip COLSPAN at 1000 and ROWSPAN at 65534: a run that has reached the limit ends,
    // and the next one starts at the neighbour.
    constexpr int kMaxSpan = kAcross ? kMaxColSpan : kMaxRowSpan;
    const MergeArea area = MergeAreaFor(m_settings);
    const std::ptrdiff_t width = m_grid.Width();
    const std::int32_t *color = m_grid.ColorPlane();
    const std::int32_t *read = kAcross ? m_grid.RowSpanPlane() : m_grid.ColSpanPlane();
    std::int32_t *mark = kAcross ? m_grid.ColSpanPlane() : m_grid.RowSpanPlane();
    // The pair of positions a and b merges: one colour, and the other plane as the pass needs it.
    const auto merges = [color, read](std::ptrdiff_t a, std::ptrdiff_t b) {
        if (color[a] != color[b])
            return false;
        if constexpr (test == MarkTest::BothZero)
            return (read[a] | read[b]) == 0;
        else
            return read[a] == read[b];
    };

    if constexpr (kAcross) {
        for (int y = area.firstRow; y <= m_maxY; ++y) {
            const std::ptrdiff_t row = y * width;
            int k = 0; // merges made so far in the current run of this row
            for (std::ptrdiff_t x = area.firstColumn; x < m_maxX; ++x) {
                const std::ptrdiff_t a = row + x;
                if (merges(a, a + 1) && k + 2 <= kMaxSpan) {
                    mark[a] = -1;
                    mark[a + 1] = -1;
                    mark[a - k] = k + 2; // the head grows by one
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
        // calls come column by column once the band is done. Measured on 4000 x 3000 pictures,
        // bands of 128, 512, 2048 and 8192 columns: the wider the faster, so a band is as wide
        // as nearly any picture, and only the widest pictures are swept in two to four bands.
        constexpr int kBand = 8192;
        std::vector<int> runs(static_cast<std::size_t>(std::min<int>(kBand, m_maxX + 1)));
        for (int band = area.firstColumn; band <= m_maxX; band += kBand) {
            const int bandLast = std::min(band + kBand - 1, static_cast<int>(m_maxX));
            std::fill(runs.begin(), runs.end(), 0);
            for (int y = area.firstRow; y < m_maxY; ++y) {
                const std::ptrdiff_t row = y * width;
                for (int x = band; x <= bandLast; ++x) {
                    int &k = runs[static_cast<std::size_t>(x - band)];
                    const std::ptrdiff_t a = row + x;
                    if (merges(a, a + width) && k + 2 <= kMaxSpan) {
                        mark[a] = -1;
                        mark[a + width] = -1;
                        mark[a - k * width] = k + 2;
                        ++k;
                    } else {
                        k = 0;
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
    MergeRuns<RunDirection::Across, MarkTest::BothZero>();
}

// Vertical runs of one colour become ROWSPAN heads, keeping off the cells of horizontal runs.
void Conversion::MergeRowspan()
{
    BeginPass("MergeRowspan");
    MergeRuns<RunDirection::Down, MarkTest::BothZero>();
}

// After MergeColspan and MergeRowspan: stacks cells of one colour with equal ColSpan marks, so
// that horizontal runs of the same start and width in consecutive rows become one block. Runs of
// ColSpan 0 come out as MergeRowspan left them.
void Conversion::MergeBothspanDown()
{
    BeginPass("MergeBothspanDown");
    MergeRuns<RunDirection::Down, MarkTest::Equal>();
}

// The mirror image for the rowspan-first order: joins cells of one colour with equal RowSpan
// marks, so that vertical runs of the same start and height in adjacent columns become one block.
void Conversion::MergeBothspanAcross()
{
    BeginPass("MergeBothspanAcross");
    MergeRuns<RunDirection::Across, MarkTest::Equal>();
}

} // namespace tesselka
