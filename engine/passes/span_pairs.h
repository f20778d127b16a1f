#pragma once

#include "engine/pixel_grid.h"

#include <cstddef>
#include <cstdint>

namespace tesselka {

// What the four span merges share: the test of a pair of neighbours. The across passes find runs
// along rows and write ColSpan, reading RowSpan; the down passes find runs along columns and
// write RowSpan, reading ColSpan. A pair of one colour merges when the plane a pass reads holds 0
// in both cells (BothZero: the single passes) or the same mark in both (Equal: the joint passes).
//
// Why the lines of a merge pass may be done on several threads at once, in any order, with the
// same marks as one thread going line by line:
//  1. A pass reads Color and one span plane (RowSpan across, ColSpan down) and writes only the
//     other one; the planes it reads are written by no one while it runs.
//  2. Within one line (a row across, a column down) every write lands in that line: x - k >= x0
//     and x + 1 <= MaxX across, y - k >= y0 and y + 1 <= MaxY down, in the same row or column.
//  3. A line's decisions read only positions of that line (the pair compared) and its own run
//     counter k, which starts at 0 with the line.
// So a line's marks are a function of what the read planes hold in that line and of what the
// written plane held there before the pass; no line reads what another writes, and none writes
// where another does. This holds for the joint passes as for the single ones: their test compares
// marks of the plane they read (ColSpan for MergeBothspanDown, RowSpan for MergeBothspanAcross),
// which the earlier passes have finished, never the plane they write. What the joint passes do
// not allow is cutting a line: k carries the run from one pair to the next along the line.
// Threads.MergePassesKeepEachLineToItself checks this on the grid itself.
enum class MarkTest { BothZero, Equal };

template<MarkTest test>
class SpanPairs
{
public:
    // Pairs of the grid's colours, with `read` the span plane the pass reads.
    SpanPairs(const PixelGrid &grid, const std::int32_t *read)
        : m_color(grid.ColorPlane()), m_read(read)
    { }

    // Whether positions a and b merge. The colours are compared first and alone, so that a
    // photo's pairs, which seldom share one, skip the other plane: the branch-free form of
    // Block in this place made MergeRowspan on a 12 MP photo 25% slower.
    bool Merge(std::ptrdiff_t a, std::ptrdiff_t b) const
    {
        if (m_color[a] != m_color[b])
            return false;
        if constexpr (test == MarkTest::BothZero)
            return (m_read[a] | m_read[b]) == 0;
        else
            return m_read[a] == m_read[b];
    }

    // Pairs tested kBlock at a time without a branch, so that the compiler makes them at once
    // with vector instructions: a flat picture's long runs then go kBlock pairs a step.
    static constexpr int kBlock = 8;
    struct Block
    {
        bool all;  // every pair (a + j, a + j + 1) merges
        bool none; // no pair does
    };
    Block TestBlock(std::ptrdiff_t a) const
    {
        int all = 1;
        int any = 0;
        for (int j = 0; j < kBlock; ++j) {
            int m = m_color[a + j] == m_color[a + j + 1];
            if constexpr (test == MarkTest::BothZero)
                m &= (m_read[a + j] | m_read[a + j + 1]) == 0;
            else
                m &= m_read[a + j] == m_read[a + j + 1];
            all &= m;
            any |= m;
        }
        return {all != 0, any == 0};
    }

private:
    const std::int32_t *m_color;
    const std::int32_t *m_read;
};

} // namespace tesselka
