#include "engine/tiling/tiling_state.h"

#include <tuple>

// The guards (every column a cell one column wide, every row one a row high) are met by splitting
// cells, which costs a cell per cut: a needing line takes the cheapest cell that crosses it,
// except that cells whose every line needs a guard are taken whole first, by interval scheduling,
// for a cell less than they have lines. One direction at a time, since a column's split never
// takes a row's guard away.

namespace tesselka::tiling {

// Marks one cell: its head, the rest of its top row covered from the left, its other rows
// covered from above.
void TilingState::WriteCell(int x0, int y0, int w, int h)
{
    m_colSpan[PixelIndex(x0, y0)] = w >= 2 ? w : 0;
    m_rowSpan[PixelIndex(x0, y0)] = h >= 2 ? h : 0;
    for (int x = x0 + 1; x < x0 + w; ++x) {
        m_colSpan[PixelIndex(x, y0)] = -1;
        m_rowSpan[PixelIndex(x, y0)] = 0;
    }
    for (int y = y0 + 1; y < y0 + h; ++y) {
        std::int32_t *c = m_colSpan + PixelIndex(x0, y);
        std::int32_t *r = m_rowSpan + PixelIndex(x0, y);
        std::fill(c, c + w, 0);
        std::fill(r, r + w, -1);
    }
}

// Calls f(x, y, w, h) for every cell, in row order.
template<typename F>
void TilingState::ForEachCell(F f)
{
    for (int y = 0; y < m_h; ++y) {
        int x = 0;
        while (x < m_w) {
            const std::size_t p = PixelIndex(x, y);
            if (m_rowSpan[p] == -1) {
                ++x;
                continue;
            }
            const int w = std::max(m_colSpan[p], 1);
            f(x, y, w, std::max(m_rowSpan[p], 1));
            x += w;
        }
        m_observer.Work(m_w);
    }
}

// The guards along one direction. A line (column or row) without its guard takes one from a
// cell that crosses it. Cutting a cell into single lines costs a cell per cut, so it takes a
// line for a cell where the line is the cell's first or last, two where it is in the middle;
// but a cell whose every line needs a guard gives them all for one cell less than it has
// lines. Such cells are taken first, as many as fit without two sharing a line (the ones that
// end first, as in interval scheduling); every other needing line then picks the cheapest
// cell that crosses it. Each cell is cut once, into single lines for the lines that picked it
// and the pieces between.
template<bool kColumns>
void TilingState::MeetGuards()
{
    const std::vector<char> &guard = kColumns ? m_columnGuard : m_rowGuard;
    const int count = kColumns ? m_w : m_h;
    // nextNeedy[k]: the first line from k on without its guard; needyBefore[k]: how many
    // lines before k have none.
    std::vector<int> nextNeedy(static_cast<std::size_t>(count) + 1, count);
    std::vector<int> needyBefore(static_cast<std::size_t>(count) + 1, 0);
    for (int k = count - 1; k >= 0; --k) {
        const bool needy = !guard[static_cast<std::size_t>(k)];
        nextNeedy[static_cast<std::size_t>(k)]
            = needy ? k : nextNeedy[static_cast<std::size_t>(k) + 1];
    }
    for (int k = 0; k < count; ++k) {
        needyBefore[static_cast<std::size_t>(k) + 1] = needyBefore[static_cast<std::size_t>(k)]
            + (guard[static_cast<std::size_t>(k)] ? 0 : 1);
    }
    if (needyBefore[static_cast<std::size_t>(count)] == 0)
        return;
    struct Pick
    {
        int cost = std::numeric_limits<int>::max();
        int x = 0, y = 0;
    };
    // Of the cells that end at a line and need a guard in every line, the one that starts
    // last: the only one the interval scheduling below can take there.
    struct Whole
    {
        int first = -1;
        int x = 0, y = 0;
    };
    std::vector<Pick> picks(static_cast<std::size_t>(count));
    std::vector<Whole> wholes(static_cast<std::size_t>(count));
    ForEachCell([&](int x, int y, int w, int h) {
        const int first = kColumns ? x : y;
        const int thick = kColumns ? w : h;
        const int last = first + thick - 1;
        if (thick < 2)
            return;
        if (needyBefore[static_cast<std::size_t>(last) + 1]
                    - needyBefore[static_cast<std::size_t>(first)]
                == thick
            && first > wholes[static_cast<std::size_t>(last)].first)
            wholes[static_cast<std::size_t>(last)] = {first, x, y};
        for (int k = nextNeedy[static_cast<std::size_t>(first)]; k <= last;
             k = nextNeedy[static_cast<std::size_t>(k) + 1]) {
            const int cost = k == first || k == last ? 1 : 2;
            Pick &pick = picks[static_cast<std::size_t>(k)];
            if (cost < pick.cost)
                pick = {cost, x, y};
        }
    });
    // Each line is split off at most once, by a whole cell or by its pick.
    std::vector<std::tuple<int, int, int>> splits; // cell (y, x), line
    splits.reserve(static_cast<std::size_t>(needyBefore[static_cast<std::size_t>(count)]));
    std::vector<char> taken(static_cast<std::size_t>(count), 0);
    int freeFrom = 0;
    for (int last = 0; last < count; ++last) {
        const Whole &c = wholes[static_cast<std::size_t>(last)];
        if (c.first < freeFrom)
            continue;
        for (int k = c.first; k <= last; ++k) {
            splits.emplace_back(c.y, c.x, k);
            taken[static_cast<std::size_t>(k)] = 1;
        }
        freeFrom = last + 1;
    }
    for (int k = 0; k < count; ++k) {
        const Pick &pick = picks[static_cast<std::size_t>(k)];
        if (!guard[static_cast<std::size_t>(k)] && !taken[static_cast<std::size_t>(k)])
            splits.emplace_back(pick.y, pick.x, k);
    }
    std::sort(splits.begin(), splits.end());
    RecordHeld(Bytes(nextNeedy) + Bytes(needyBefore) + Bytes(picks) + Bytes(wholes) + Bytes(splits)
               + Bytes(taken));
    for (std::size_t s = 0; s < splits.size();) {
        // Copies, not structured bindings: clang before 16 lets no lambda capture those.
        const int y = std::get<0>(splits[s]);
        const int x = std::get<1>(splits[s]);
        const std::size_t head = PixelIndex(x, y);
        const int w = std::max(m_colSpan[head], 1), h = std::max(m_rowSpan[head], 1);
        const int first = kColumns ? x : y;
        const int last = first + (kColumns ? w : h) - 1;
        const auto piece = [&](int from, int to) {
            if (from > to)
                return;
            if constexpr (kColumns)
                WriteCell(from, y, to - from + 1, h);
            else
                WriteCell(x, from, w, to - from + 1);
            ++m_cells;
        };
        --m_cells; // the cell is replaced by its pieces
        int from = first;
        for (; s < splits.size() && std::get<0>(splits[s]) == y && std::get<1>(splits[s]) == x;
             ++s) {
            const int k = std::get<2>(splits[s]);
            piece(from, k - 1);
            piece(k, k);
            from = k + 1;
        }
        piece(from, last);
    }
    std::vector<char> &done = kColumns ? m_columnGuard : m_rowGuard;
    std::fill(done.begin(), done.end(), 1);
}

void TilingState::MeetColumnGuards()
{
    MeetGuards<true>();
}

void TilingState::MeetRowGuards()
{
    MeetGuards<false>();
}

} // namespace tesselka::tiling
