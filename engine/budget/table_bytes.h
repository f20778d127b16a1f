#pragma once

#include "engine/html/table_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka {

// The bytes a table takes follow from the table pass's own options (TableOptions): the cell size
// as its attribute text reads back, border, spacing, padding, quotes, the filler, sizes on the
// cells, on the table or, compact, on the one cell that sizes each column and row. Letters do not
// count: small letters change no byte's count.

// The bytes of a table's file as WriteHtmlFile writes it (CR LF after every line), for a picture
// of width x height, counted without writing it: the TABLE start line, one row line per picture
// row, "</TABLE>", and each cell's text by its width, height and whether it is transparent. Every
// count is exact; the tests hold it against the table pass's own text.
class TableBytes
{
public:
    TableBytes(const TableOptions &options, int width, int height);

    // The start line, the row lines without their cells and the end line; with `compact`, also
    // the WIDTH of every column's sizing cell and the HEIGHT of every row's (which a table with
    // guards always has, one per column and one per row).
    std::uint64_t Fixed() const { return m_fixed; }
    // One cell of w columns and h rows, transparent or opaque. With `compact` the cell's own size
    // attributes are counted in Fixed(), not here. Spans outside 1..width, 1..height are not
    // allowed.
    std::uint32_t Cell(int w, int h, bool transparent) const
    {
        return m_cellBase[transparent ? 1 : 0] + m_widthBytes[static_cast<std::size_t>(w)]
            + m_heightBytes[static_cast<std::size_t>(h)];
    }

    // The bytes of the whole file for these span marks (the layout TileExactly writes: a head
    // carries its spans, 0 for a span of 1; the rest of its top row ColSpan -1, its other rows
    // RowSpan -1) and colours, row by row. With `compact`, the marks must have guards.
    std::uint64_t Table(const std::int32_t *color, const std::int32_t *colSpan,
                        const std::int32_t *rowSpan) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::uint64_t m_fixed = 0;
    std::uint32_t m_cellBase[2] = {0, 0}; // opaque, transparent: the cell without its spans
    // What a span of n adds: its size text (unless compact or without cell sizes) and its
    // COLSPAN or ROWSPAN attribute (from 2 up).
    std::vector<std::uint32_t> m_widthBytes;
    std::vector<std::uint32_t> m_heightBytes;
};

} // namespace tesselka
