#include "engine/conversion.h"
#include "engine/line_sink.h"
#include "engine/number_text.h"

#include <algorithm>
#include <array>
#include <cstring>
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
    explicit CellPieces(const ConversionSettings &s)
        : m_quote(s.AddQuotes ? "\"" : ""), m_widthAttr(NumberText(TextValue(s.CellWidth))),
          m_heightAttr(NumberText(TextValue(s.CellHeight))),
          // A spanned size is read back from the attribute text, so the 15 digits and the dropped
          // sign of NumberText carry over into it.
          m_width(TextValue(m_widthAttr)), m_height(TextValue(m_heightAttr)),
          m_cellSize(!s.NoCellSize)
    {
        if (s.NetscapeFiller) {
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
        if (c == 0 && r == 0) {
            out = m_plainPrefix.CopyTo(out);
            out = PutHex(out, color);
            return m_plainSuffix.CopyTo(out);
        }
        {
            out = Put(out, "<TD ", 4);
            if (m_cellSize) {
                out = Put(out, "WIDTH=", 6);
                out = Put(out, m_quote);
                out = Put(out, c > 0 ? Cached(m_spannedWidths, c, m_width) : m_widthAttr);
                out = Put(out, m_quote);
                out = Put(out, " HEIGHT=", 8);
                out = Put(out, m_quote);
                out = Put(out, r > 0 ? Cached(m_spannedHeights, r, m_height) : m_heightAttr);
                out = Put(out, m_quote);
                out = Put(out, " ", 1);
            }
            out = Put(out, "BGCOLOR=", 8);
            out = Put(out, m_quote);
            out = Put(out, "#", 1);
        }
        out = PutHex(out, color);
        out = Put(out, m_colorEnd);
        if (c > 0)
            out = Put(out, Cached(m_colspanAttrs, c, " COLSPAN="));
        if (r > 0)
            out = Put(out, Cached(m_rowspanAttrs, r, " ROWSPAN="));
        return Put(out, m_cellEnd);
    }

private:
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

} // namespace

void Conversion::BuildHtmlTable()
{
    BuildHtmlTable(m_lines);
}

void Conversion::BuildHtmlTable(LineSink &sink)
{
    BeginPass("BuildHtmlTable");
    const ConversionSettings &s = m_settings;
    CellPieces pieces(s);

    std::string start = "<TABLE BORDER=" + pieces.Quoted(NumberText(TextValue(s.Border)))
        + " CELLSPACING=" + pieces.Quoted(NumberText(TextValue(s.CellSpacing)))
        + " CELLPADDING=" + pieces.Quoted(NumberText(TextValue(s.CellPadding)));
    if (s.NoCellSize) {
        // Counted in a wide type: a picture 32768 pixels wide has MaxX + 1 beyond 16 bits.
        const double columns = static_cast<double>(m_maxX) + 1.0;
        const double rows = static_cast<double>(m_maxY) + 1.0;
        start += " WIDTH=" + pieces.Quoted(NumberText(pieces.Width() * columns))
            + " HEIGHT=" + pieces.Quoted(NumberText(pieces.Height() * rows));
    }
    start += ">";
    sink.PutLine(0, start);

    // One row is assembled in this buffer, sized for the longest row possible, and then handed to
    // the sink at its exact length.
    const std::size_t columns = static_cast<std::size_t>(m_maxX) + 1;
    std::vector<char> row(columns * pieces.MaxCellLength() + 16 + Piece::kFixed);
    int lineIndex = 1;
    long long cells = 0;
    for (int y = 0; y <= m_maxY; ++y) {
        char *out = row.data();
        std::memcpy(out, "<TR>", 4);
        out += 4;
        const std::int32_t *colSpan = &m_grid.ColSpan(0, y);
        const std::int32_t *rowSpan = &m_grid.RowSpan(0, y);
        const std::int32_t *color = &m_grid.Color(0, y);
        int x = 0;
        while (x <= m_maxX) {
            const std::int32_t c = colSpan[x];
            const std::int32_t r = rowSpan[x];
            int next = x + 1;
            if (c >= 0 && r >= 0) {
                out = pieces.WriteCell(out, color[x], c, r);
                ++cells;
                // A COLSPAN cell's covered neighbours in this row are jumped over; after a joint
                // cell they are visited and, being covered, emit nothing.
                if (c > 0 && r == 0)
                    next = x + c;
            }
            Yield();
            x = next;
        }
        std::memcpy(out, "</TR>", 5);
        out += 5;
        sink.PutLine(lineIndex,
                     std::string_view(row.data(), static_cast<std::size_t>(out - row.data())));
        ++lineIndex;
        UpdateProgress(y, m_maxY);
    }
    sink.PutLine(lineIndex, "</TABLE>");
    m_cellCount = cells;
}

} // namespace tesselka
