#include "engine/html/html_table.h"

#include "engine/context/run_context.h"
#include "engine/output/line_sink.h"
#include "engine/pixel_grid.h"
#include "engine/settings/number_text.h"
#include "engine/system_reason.h"
#include "engine/transparent_color.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesselka {

namespace {

// A piece of text copied into a row many times. Pieces up to 64 bytes are copied as a fixed 64
// bytes, which the compiler turns into a few vector moves instead of a call of memcpy with a
// length; the row buffer keeps 64 bytes of slack for the overshoot, which later pieces overwrite.
class Piece
{
public:
    static constexpr std::size_t kFixed = 64;

    Piece() = default;
    explicit Piece(std::string text) : m_text(std::move(text))
    {
        std::copy_n(m_text.begin(), std::min(m_text.size(), kFixed), m_fixed.begin());
    }
    std::size_t Size() const { return m_text.size(); }
    char *CopyTo(char *out) const
    {
        if (m_text.size() <= kFixed)
            std::memcpy(out, m_fixed.data(), kFixed);
        else
            std::memcpy(out, m_text.data(), m_text.size());
        return out + m_text.size();
    }

private:
    std::string m_text;
    std::array<char, kFixed> m_fixed{};
};

// The pieces of text that the cells are assembled from, prepared once per table. A plain cell is
// its prefix, six hexadecimal digits and its suffix; a spanned cell takes its size and span texts
// from caches indexed by the span value, since a picture repeats few span values many times.
// Building cells from prepared pieces instead of concatenating strings is what lets the table be
// written at memory speed.
class CellPieces
{
public:
    explicit CellPieces(const TableOptions &o)
        : m_quote(o.addQuotes ? "\"" : ""), m_widthAttr(NumberText(o.cellWidth)),
          m_heightAttr(NumberText(o.cellHeight)),
          // A spanned size is the attribute text's value (see TableOptions), so the 15 digits and
          // the dropped sign of NumberText carry over into it.
          m_width(o.cellWidth), m_height(o.cellHeight), m_cellSize(!o.noCellSize)
    {
        if (o.netscapeFiller) {
            const std::string zero = Quoted("0");
            m_filler = "<TABLE BORDER=" + zero + " CELLSPACING=" + zero + " CELLPADDING=" + zero
                + "><TR><TD></TD></TR></TABLE>";
        }
        m_plainPrefix
            = Piece("<TD " + SizeText(m_widthAttr, m_heightAttr) + "BGCOLOR=" + m_quote + "#");
        m_plainSuffix = Piece(m_quote + ">" + m_filler + "</TD>");
        m_colorEnd = m_quote;
        m_cellEnd = ">" + m_filler + "</TD>";
        for (int v = 0; v < 256; ++v) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            m_hex[static_cast<std::size_t>(v)] = {kDigits[v >> 4], kDigits[v & 15]};
        }
    }

    std::string Quoted(const std::string &value) const { return m_quote + value + m_quote; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }

    // The most bytes one cell can take, for sizing a row's buffer.
    std::size_t MaxCellLength() const
    {
        // Two size texts and two span texts of at most 24 characters each, with their names.
        return m_plainPrefix.Size() + 6 + m_colorEnd.size() + m_cellEnd.size() + 4 * (24 + 16);
    }

    // Writes a cell of a compact table, as WriteCell does but with WIDTH only when `sizesWidth`
    // (it sizes its column) and HEIGHT only when `sizesHeight` (its row).
    char *WriteCompactCell(char *out, std::int32_t color, std::int32_t c, std::int32_t r,
                           bool sizesWidth, bool sizesHeight)
    {
        out = Put(out, "<TD", 3);
        if (sizesWidth)
            out = PutValue(out, " WIDTH=", m_widthAttr);
        if (sizesHeight)
            out = PutValue(out, " HEIGHT=", m_heightAttr);
        if (color != static_cast<std::int32_t>(kTransparent)) {
            out = Put(out, " ", 1);
            out = PutColor(out, color);
        }
        out = PutSpans(out, c, r);
        return Put(out, m_cellEnd);
    }

    // Writes the cell with marks c and r (0 or a head's span) and colour `color` at `out`;
    // returns the end of what it wrote.
    char *WriteCell(char *out, std::int32_t color, std::int32_t c, std::int32_t r)
    {
        if (color == static_cast<std::int32_t>(kTransparent))
            return WriteTransparentCell(out, c, r);
        if (c == 0 && r == 0) {
            out = m_plainPrefix.CopyTo(out);
            out = PutHex(out, color);
            return m_plainSuffix.CopyTo(out);
        }
        out = Put(out, "<TD ", 4);
        if (m_cellSize) {
            out = PutSize(out, c, r);
            out = Put(out, " ", 1);
        }
        out = PutColor(out, color);
        out = PutSpans(out, c, r);
        return Put(out, m_cellEnd);
    }

private:
    // A cell as WriteCell writes it without its BGCOLOR, for the page to show through: the sizes,
    // the spans and the filler as in any cell.
    char *WriteTransparentCell(char *out, std::int32_t c, std::int32_t r)
    {
        out = Put(out, "<TD", 3);
        if (m_cellSize) {
            out = Put(out, " ", 1);
            out = PutSize(out, c, r);
        }
        out = PutSpans(out, c, r);
        return Put(out, m_cellEnd);
    }

    // WIDTH and HEIGHT of a cell with marks c and r.
    char *PutSize(char *out, std::int32_t c, std::int32_t r)
    {
        out = Put(out, "WIDTH=", 6);
        out = Put(out, m_quote);
        out = Put(out, c > 0 ? Cached(m_spannedWidths, c, m_width) : m_widthAttr);
        out = Put(out, m_quote);
        out = Put(out, " HEIGHT=", 8);
        out = Put(out, m_quote);
        out = Put(out, r > 0 ? Cached(m_spannedHeights, r, m_height) : m_heightAttr);
        return Put(out, m_quote);
    }

    // `name` (with its "=") and the value, quoted as the options say.
    char *PutValue(char *out, std::string_view name, const std::string &value) const
    {
        out = Put(out, name.data(), name.size());
        out = Put(out, m_quote);
        out = Put(out, value);
        return Put(out, m_quote);
    }

    // BGCOLOR and the colour's six digits, quoted as the options say.
    char *PutColor(char *out, std::int32_t color) const
    {
        out = Put(out, "BGCOLOR=", 8);
        out = Put(out, m_quote);
        out = Put(out, "#", 1);
        out = PutHex(out, color);
        return Put(out, m_colorEnd);
    }

    // " COLSPAN=c" and " ROWSPAN=r" where the marks make the cell a head.
    char *PutSpans(char *out, std::int32_t c, std::int32_t r)
    {
        if (c > 0)
            out = Put(out, Cached(m_colspanAttrs, c, " COLSPAN="));
        if (r > 0)
            out = Put(out, Cached(m_rowspanAttrs, r, " ROWSPAN="));
        return out;
    }

    // Six hexadecimal digits, red first, although red is the low byte of the Color value.
    char *PutHex(char *out, std::int32_t color) const
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const auto &pair = m_hex[static_cast<std::size_t>((color >> shift) & 0xFF)];
            out[0] = pair[0];
            out[1] = pair[1];
            out += 2;
        }
        return out;
    }

    std::string SizeText(const std::string &w, const std::string &h) const
    {
        return m_cellSize ? "WIDTH=" + Quoted(w) + " HEIGHT=" + Quoted(h) + " " : "";
    }

    static char *Put(char *out, const std::string &text)
    {
        return Put(out, text.data(), text.size());
    }
    static char *Put(char *out, const char *text, std::size_t length)
    {
        std::memcpy(out, text, length);
        return out + length;
    }

    // The text of span n times the cell size, made on first use.
    static const std::string &Cached(std::vector<std::string> &cache, std::int32_t n, double size)
    {
        const auto at = static_cast<std::size_t>(n);
        if (at >= cache.size())
            cache.resize(at + 1);
        if (cache[at].empty())
            cache[at] = NumberText(n * size);
        return cache[at];
    }
    // The attribute " COLSPAN=n" or " ROWSPAN=n", made on first use.
    const std::string &Cached(std::vector<std::string> &cache, std::int32_t n, const char *name)
    {
        const auto at = static_cast<std::size_t>(n);
        if (at >= cache.size())
            cache.resize(at + 1);
        if (cache[at].empty())
            cache[at] = name + Quoted(NumberText(n));
        return cache[at];
    }

    std::string m_quote;
    std::string m_widthAttr;
    std::string m_heightAttr;
    double m_width;
    double m_height;
    bool m_cellSize;
    std::string m_filler;
    Piece m_plainPrefix;
    Piece m_plainSuffix;
    std::string m_colorEnd;
    std::string m_cellEnd;
    std::array<std::array<char, 2>, 256> m_hex{};
    std::vector<std::string> m_spannedWidths, m_spannedHeights, m_colspanAttrs, m_rowspanAttrs;
};

// Text that grows without being written first: the pages of a fresh buffer are touched only where
// a row lands, and a buffer that is used again keeps its size.
class TextBuffer
{
public:
    // Makes room for `more` bytes after the first `used`, which it keeps; returns the start.
    char *Reserve(std::size_t used, std::size_t more)
    {
        if (used + more > m_capacity) {
            const std::size_t capacity = std::max(used + more, 2 * m_capacity);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (used > 0)
                std::memcpy(grown.get(), m_data.get(), used);
            m_data = std::move(grown);
            m_capacity = capacity;
        }
        return m_data.get();
    }
    const char *Data() const { return m_data.get(); }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
};

// The table pass is bound by the run's thread writing the file, not by building the rows: on the
// 12 megapixel photo (494 MB of HTML) it took 0.40 s on one thread, 0.41 s with one builder beside
// the writer, 0.49 s with 15 and 0.51 s with 2, the extra builders only taking cores and memory
// bandwidth from the writer. So one builder works ahead of the writer, and no more.
constexpr int kTableWorkers = 1;

// Copies a literal's characters to `out`; returns their end.
template<std::size_t n>
char *Put(char *out, const char (&text)[n])
{
    std::memcpy(out, text, n - 1);
    return out + n - 1;
}

// A chunk's rows as built: their text one after the other, where each row ends in it, and the
// chunk's cells.
struct ChunkText
{
    TextBuffer text;
    std::vector<std::size_t> rowEnds;
    long long cells = 0;
};

// The TABLE start line.
std::string TableStart(const PixelGrid &grid, const TableOptions &options, const CellPieces &pieces)
{
    std::string start = "<TABLE BORDER=" + pieces.Quoted(NumberText(options.border))
        + " CELLSPACING=" + pieces.Quoted(NumberText(options.cellSpacing))
        + " CELLPADDING=" + pieces.Quoted(NumberText(options.cellPadding));
    if (options.noCellSize) {
        // Counted in a wide type: a picture 32768 pixels wide has MaxX + 1 beyond 16 bits.
        const double columns = static_cast<double>(grid.Width());
        const double rows = static_cast<double>(grid.Height());
        start += " WIDTH=" + pieces.Quoted(NumberText(pieces.Width() * columns))
            + " HEIGHT=" + pieces.Quoted(NumberText(pieces.Height() * rows));
    }
    return start + ">";
}

// For a compact table: the row of the topmost cell of each column that spans only that column
// (ColSpan 0 on a cell's head), -1 where there is none.
std::vector<int> ColumnSizers(const PixelGrid &grid)
{
    std::vector<int> sizer(static_cast<std::size_t>(grid.Width()), -1);
    int left = grid.Width(); // columns still without one
    for (int y = 0; y < grid.Height() && left > 0; ++y) {
        for (int x = 0; x < grid.Width(); ++x) {
            int &row = sizer[static_cast<std::size_t>(x)];
            if (row < 0 && grid.ColSpan(x, y) == 0 && grid.RowSpan(x, y) >= 0) {
                row = y;
                --left;
            }
        }
    }
    return sizer;
}

// Row y's cells from `out` on; returns the end of what it wrote. Adds the row's cells to `cells`
// and returns in `visited` the positions it visited, one yield each. `columnSizers` is the
// compact table's ColumnSizers. One form a table, so that a table of sizes on every cell pays
// nothing for the compact one: with the test in the loop, a photo's table took 5% more
// instructions.
template<bool compact>
char *WriteRow(const PixelGrid &grid, int y, CellPieces &pieces,
               const std::vector<int> &columnSizers, char *out, long long &cells, int &visited)
{
    const std::size_t rowAt = static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.Width());
    const std::int32_t *colSpan = grid.ColSpanPlane() + rowAt;
    const std::int32_t *rowSpan = grid.RowSpanPlane() + rowAt;
    const std::int32_t *color = grid.ColorPlane() + rowAt;
    const int maxX = grid.Width() - 1;
    bool rowSized = false; // the row's leftmost cell of one row has its HEIGHT
    visited = 0;
    for (int x = 0; x <= maxX; ++visited) {
        const std::int32_t cs = colSpan[x];
        const std::int32_t rs = rowSpan[x];
        int next = x + 1;
        if (cs >= 0 && rs >= 0) {
            if constexpr (compact) {
                const bool sizesWidth = cs == 0 && columnSizers[static_cast<std::size_t>(x)] == y;
                const bool sizesHeight = rs == 0 && !rowSized;
                rowSized = rowSized || sizesHeight;
                out = pieces.WriteCompactCell(out, color[x], cs, rs, sizesWidth, sizesHeight);
            } else {
                out = pieces.WriteCell(out, color[x], cs, rs);
            }
            ++cells;
            // A COLSPAN cell's covered neighbours in this row are jumped over; after a joint cell
            // they are visited and, being covered, emit nothing.
            if (cs > 0 && rs == 0)
                next = x + cs;
        }
        x = next;
    }
    return out;
}

} // namespace

long long BuildHtmlTable(const PixelGrid &grid, const TableOptions &options, LineSink &sink,
                         RunContext &run)
{
    CellPieces pieces(options);
    sink.PutLine(0, TableStart(grid, options, pieces));

    // Rows are independent once the merges are done: each is a function of the grid alone. So
    // chunks of rows are built on the pass's threads, each into the text of its slot, and handed
    // to the sink in order on the run's thread. A sink that writes the file takes its rows
    // already finished (small letters, CR LF), so that this too is done on the threads.
    const LineSink::Form form = sink.TextForm();
    const bool finished = form != LineSink::Form::Lines;
    const bool smallLetters = form == LineSink::Form::SmallLettersText;
    RowSweep rows;
    rows.last = grid.Height() - 1;
    rows.width = grid.Width();
    rows.work = static_cast<long long>(grid.Width()) * grid.Height();
    // Chunks of a quarter of the other passes' size: a photo's rows are about 40 bytes a pixel,
    // so a chunk's text stays near a megabyte, and the slots, a few more than the threads, hold
    // some tens of megabytes.
    rows.rowsPerChunk = std::max(1, run.RowsPerChunk(grid.Width()) / 4);
    rows.maxWorkers = kTableWorkers;
    // The longest row possible: every cell at its longest, the row's tags and the fixed copies'
    // slack.
    const std::size_t longestRow
        = static_cast<std::size_t>(grid.Width()) * pieces.MaxCellLength() + 16 + Piece::kFixed;

    const std::vector<int> columnSizers
        = options.compact && !options.noCellSize ? ColumnSizers(grid) : std::vector<int>{};

    // A slot per chunk under way and a copy of the pieces per slot (their caches grow as they are
    // used, so no two threads share one).
    std::vector<ChunkText> slots(static_cast<std::size_t>(kTableWorkers + 2));
    std::vector<CellPieces> slotPieces(slots.size(), pieces);
    const auto buildRow = [&](int y, int slot) {
        ChunkText &c = slots[static_cast<std::size_t>(slot)];
        CellPieces &p = slotPieces[static_cast<std::size_t>(slot)];
        if (y % rows.rowsPerChunk == 0) { // the chunk's first row: the slot starts anew
            c.rowEnds.clear();
            c.cells = 0;
        }
        const std::size_t used = c.rowEnds.empty() ? 0 : c.rowEnds.back();
        char *const begin = c.text.Reserve(used, longestRow) + used;
        char *out = Put(begin, "<TR>");
        int visited = 0;
        out = columnSizers.empty() ? WriteRow<false>(grid, y, p, columnSizers, out, c.cells, visited)
                                   : WriteRow<true>(grid, y, p, columnSizers, out, c.cells, visited);
        out = Put(out, "</TR>");
        if (smallLetters) {
            // Whole lines: tag and attribute names, the hexadecimal digits and the filler alike,
            // as the file writer turns them.
            LowerAscii(begin, out);
        }
        if (finished)
            out = Put(out, "\r\n");
        c.rowEnds.push_back(static_cast<std::size_t>(out - c.text.Data()));
        return static_cast<long long>(visited);
    };
    long long cells = 0;
    const auto handOn = [&](int slot, int first, int end) {
        const ChunkText &c = slots[static_cast<std::size_t>(slot)];
        if (finished && !c.rowEnds.empty())
            sink.PutText(std::string_view(c.text.Data(), c.rowEnds.back()));
        for (int y = first, i = 0; !finished && y < end; ++y, ++i) {
            const std::size_t from = i == 0 ? 0 : c.rowEnds[static_cast<std::size_t>(i - 1)];
            const std::size_t to = c.rowEnds[static_cast<std::size_t>(i)];
            sink.PutLine(y + 1, std::string_view(c.text.Data() + from, to - from));
        }
        cells += c.cells;
    };
    run.ForRows(rows, buildRow, handOn);
    sink.PutLine(grid.Height() + 1, "</TABLE>");
    return cells;
}

} // namespace tesselka
