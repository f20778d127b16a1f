#include "engine/budget/table_bytes.h"

#include "engine/settings/number_text.h"
#include "engine/transparent_color.h"

#include <cassert>
#include <cstddef>

namespace tesselka {

namespace {

std::uint32_t Length(const std::string &text)
{
    return static_cast<std::uint32_t>(text.size());
}

} // namespace

TableBytes::TableBytes(const TableOptions &o, int width, int height)
    : m_width(width), m_height(height)
{
    const std::uint32_t q = o.addQuotes ? 2 : 0; // the two quotes around a value
    const bool cellSize = !o.noCellSize;
    const bool compact = cellSize && o.compact;

    std::uint32_t filler = 0;
    if (o.netscapeFiller) {
        filler = Length("<TABLE BORDER=") + q + 1 + Length(" CELLSPACING=") + q + 1
            + Length(" CELLPADDING=") + q + 1 + Length("><TR><TD></TD></TR></TABLE>");
    }
    // "<TD ", "BGCOLOR=", the quoted "#" and six digits, ">", the filler, "</TD>"; a transparent
    // cell drops the BGCOLOR and the blank after "<TD" (a sized one writes it before WIDTH).
    const std::uint32_t ending = 1 + filler + 5;
    m_cellBase[0] = 4 + 8 + q + 7 + ending;
    m_cellBase[1] = 3 + ending;

    // A cell's size texts: "WIDTH=", "w", " HEIGHT=", "h" and one blank, either after them
    // (opaque) or before them (transparent).
    m_widthBytes.assign(static_cast<std::size_t>(width) + 1, 0);
    m_heightBytes.assign(static_cast<std::size_t>(height) + 1, 0);
    for (int n = 1; n <= width; ++n) {
        std::uint32_t bytes = 0;
        if (cellSize && !compact)
            bytes += 6 + q + Length(NumberText(static_cast<double>(n) * o.cellWidth)) + 1;
        if (n >= 2)
            bytes += Length(" COLSPAN=") + q + Length(NumberText(n));
        m_widthBytes[static_cast<std::size_t>(n)] = bytes;
    }
    for (int n = 1; n <= height; ++n) {
        std::uint32_t bytes = 0;
        if (cellSize && !compact)
            bytes += 8 + q + Length(NumberText(static_cast<double>(n) * o.cellHeight));
        if (n >= 2)
            bytes += Length(" ROWSPAN=") + q + Length(NumberText(n));
        m_heightBytes[static_cast<std::size_t>(n)] = bytes;
    }

    std::uint64_t start = Length("<TABLE BORDER=") + q + Length(NumberText(o.border))
        + Length(" CELLSPACING=") + q + Length(NumberText(o.cellSpacing)) + Length(" CELLPADDING=")
        + q + Length(NumberText(o.cellPadding));
    if (o.noCellSize) {
        start += Length(" WIDTH=") + q + Length(NumberText(o.cellWidth * width))
            + Length(" HEIGHT=") + q + Length(NumberText(o.cellHeight * height));
    }
    start += 1 + 2; // ">" and CR LF
    const std::uint64_t rows = static_cast<std::uint64_t>(height) * (4 + 5 + 2);
    const std::uint64_t end = 8 + 2;
    m_fixed = start + rows + end;
    if (compact) {
        // "WIDTH=w " on one cell a column, "HEIGHT=h " on one a row: a guard's own size.
        m_fixed
            += static_cast<std::uint64_t>(width) * (6 + q + Length(NumberText(o.cellWidth)) + 1);
        m_fixed
            += static_cast<std::uint64_t>(height) * (7 + q + Length(NumberText(o.cellHeight)) + 1);
    }
}

std::uint64_t TableBytes::Table(const std::int32_t *color, const std::int32_t *colSpan,
                                const std::int32_t *rowSpan) const
{
    std::uint64_t bytes = m_fixed;
    for (int y = 0; y < m_height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        int x = 0;
        // The positions the table pass visits: after a COLSPAN cell it jumps over the ones the
        // cell covers, after any other kind it goes to the next.
        while (x < m_width) {
            const std::int32_t c = colSpan[row + static_cast<std::size_t>(x)];
            const std::int32_t r = rowSpan[row + static_cast<std::size_t>(x)];
            int next = x + 1;
            if (c >= 0 && r >= 0) {
                const bool transparent = color[row + static_cast<std::size_t>(x)]
                    == static_cast<std::int32_t>(kTransparent);
                const int w = c > 0 ? c : 1;
                const int h = r > 0 ? r : 1;
                assert(w <= m_width && h <= m_height);
                bytes += Cell(w, h, transparent);
                if (c > 0 && r == 0)
                    next = x + c;
            }
            x = next;
        }
    }
    return bytes;
}

} // namespace tesselka
