#include "engine/html/html_table.h"

#include "engine/html/line_sink.h"
#include "engine/html/number_text.h"
#include "engine/pixel_grid.h"
#include "engine/run/run_context.h"
#include "engine/run/run_options.h"
#include "engine/system_reason.h"
#include "engine/transparent_color.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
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
        {
            out = Put(out, "<TD ", 4);
            if (m_cellSize) {
                out = PutSize(out, c, r);
                out = Put(out, " ", 1);
            }
            out = Put(out, "BGCOLOR=", 8);
            out = Put(out, m_quote);
            out = Put(out, "#", 1);
        }
        out = PutHex(out, color);
        out = Put(out, m_colorEnd);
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

// Where a built row ends in its chunk's text, and how many positions it visited.
struct RowEnd
{
    std::size_t end;
    int visited;
};

} // namespace

long long BuildHtmlTable(const PixelGrid &grid, const TableOptions &options, LineSink &sink,
                         RunContext &run)
{
    CellPieces pieces(options);
    const int maxX = grid.Width() - 1;
    const int maxY = grid.Height() - 1;

    std::string start = "<TABLE BORDER=" + pieces.Quoted(NumberText(options.border))
        + " CELLSPACING=" + pieces.Quoted(NumberText(options.cellSpacing))
        + " CELLPADDING=" + pieces.Quoted(NumberText(options.cellPadding));
    if (options.noCellSize) {
        // Counted in a wide type: a picture 32768 pixels wide has MaxX + 1 beyond 16 bits.
        const double columns = static_cast<double>(maxX) + 1.0;
        const double rows = static_cast<double>(maxY) + 1.0;
        start += " WIDTH=" + pieces.Quoted(NumberText(pieces.Width() * columns))
            + " HEIGHT=" + pieces.Quoted(NumberText(pieces.Height() * rows));
    }
    start += ">";
    sink.PutLine(0, start);

    // Rows are independent once the merges are done: each is a function of the grid alone. So
    // chunks of rows are built on the pass's threads, each into a buffer of its own slot, and
    // handed to the sink here in order; a slot is used again only once its chunk is written, which
    // holds at most `slots` chunks of text at a time. A sink that writes the file takes its rows
    // already finished (small letters, CR LF), so that this too is done on the threads.
    const LineSink::Form form = sink.TextForm();
    const bool finished = form != LineSink::Form::Lines;
    const bool smallLetters = form == LineSink::Form::SmallLettersText;
    // Chunks of a quarter of the other passes' size: a photo's rows are about 40 bytes a pixel,
    // so a chunk's text stays near a megabyte, and the slots, a few more than the threads (the
    // run's thread writes one while the workers fill the others), hold some tens of megabytes.
    const int rows = maxY + 1;
    const int perChunk = std::max(1, run.RowsPerChunk(grid.Width()) / 4);
    const int chunks = (rows + perChunk - 1) / perChunk;
    const int workers = std::min(
        kTableWorkers, run.WorkersFor(static_cast<long long>(maxX + 1) * rows, chunks));
    const int slots = workers + 2;
    // The longest row possible: every cell at its longest, the row's tags and the fixed copies'
    // slack.
    const std::size_t longestRow
        = (static_cast<std::size_t>(maxX) + 1) * pieces.MaxCellLength() + 16 + Piece::kFixed;

    struct Chunk
    {
        TextBuffer text;
        std::vector<RowEnd> rows;
        long long cells = 0;
    };
    std::vector<Chunk> chunkSlots(static_cast<std::size_t>(slots));
    std::vector<CellPieces> workerPieces(static_cast<std::size_t>(std::max(workers, 1)), pieces);

    const auto build = [&](int chunk, int worker) {
        Chunk &c = chunkSlots[static_cast<std::size_t>(chunk % slots)];
        CellPieces &p = workerPieces[static_cast<std::size_t>(worker)];
        c.rows.clear();
        c.cells = 0;
        std::size_t used = 0;
        const int last = std::min(rows, (chunk + 1) * perChunk);
        for (int y = chunk * perChunk; y < last; ++y) {
            char *const begin = c.text.Reserve(used, longestRow) + used;
            char *out = begin;
            std::memcpy(out, "<TR>", 4);
            out += 4;
            const std::size_t rowAt = static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.Width());
            const std::int32_t *colSpan = grid.ColSpanPlane() + rowAt;
            const std::int32_t *rowSpan = grid.RowSpanPlane() + rowAt;
            const std::int32_t *color = grid.ColorPlane() + rowAt;
            int x = 0;
            int visited = 0; // one yield per position visited
            while (x <= maxX) {
                const std::int32_t cs = colSpan[x];
                const std::int32_t rs = rowSpan[x];
                int next = x + 1;
                if (cs >= 0 && rs >= 0) {
                    out = p.WriteCell(out, color[x], cs, rs);
                    ++c.cells;
                    // A COLSPAN cell's covered neighbours in this row are jumped over; after a
                    // joint cell they are visited and, being covered, emit nothing.
                    if (cs > 0 && rs == 0)
                        next = x + cs;
                }
                ++visited;
                x = next;
            }
            std::memcpy(out, "</TR>", 5);
            out += 5;
            if (smallLetters) {
                // Whole lines: tag and attribute names, the hexadecimal digits and the filler
                // alike, as the file writer turns them.
                LowerAscii(begin, out);
            }
            if (finished) {
                std::memcpy(out, "\r\n", 2);
                out += 2;
            }
            used = static_cast<std::size_t>(out - c.text.Data());
            c.rows.push_back({used, visited});
        }
    };
    long long cells = 0;
    int lineIndex = 1;
    const auto write = [&](int chunk) {
        const Chunk &c = chunkSlots[static_cast<std::size_t>(chunk % slots)];
        if (finished && !c.rows.empty())
            sink.PutText(std::string_view(c.text.Data(), c.rows.back().end));
        std::size_t rowStart = 0;
        int y = chunk * perChunk;
        for (const RowEnd &row : c.rows) {
            if (!finished)
                sink.PutLine(lineIndex, std::string_view(c.text.Data() + rowStart, row.end - rowStart));
            rowStart = row.end;
            ++lineIndex;
            run.Yield(row.visited);
            run.Line(y, maxY);
            ++y;
        }
        cells += c.cells;
    };
    run.RunChunks(workers, chunks, slots, build, write);
    sink.PutLine(lineIndex, "</TABLE>");
    return cells;
}

} // namespace tesselka
