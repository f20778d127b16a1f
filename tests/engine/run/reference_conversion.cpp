/*
 * Turns a picture into the text of an HTML table cell by cell, and keeps each intermediate result
 * so that another conversion can be compared with it. ReferenceConversion copies the colours, lets
 * ColorMerge coarsen them, runs Colspan and Rowspan in the order the settings choose, then writes
 * the rows and joins them into the file text. Grid holds references to the planes of the result,
 * so the steps change them in place. A later span pass reads the spans an earlier one left, so the
 * order of the passes shapes the table.
 */
#include "reference_conversion.h"

#include "engine/run/conversion.h"
#include "engine/settings/number_text.h"
#include "engine/span_limits.h"

#include <cmath>
#include <cstdio>

namespace tesselka::test {

namespace {

// In both span planes 0 means no span, a positive number is the length of a span that starts here,
// and -1 marks a cell that a span covers.
struct Grid
{
    int w, h;
    std::vector<std::int32_t> &color, &colSpan, &rowSpan;
    std::int32_t &C(int x, int y) { return color[static_cast<std::size_t>(y * w + x)]; }
    std::int32_t &CS(int x, int y) { return colSpan[static_cast<std::size_t>(y * w + x)]; }
    std::int32_t &RS(int x, int y) { return rowSpan[static_cast<std::size_t>(y * w + x)]; }
};

// Moves each colour byte to the middle of its band, the bands being 2^e wide. With "2.5" a band is
// about 5.66 wide, so a byte of 10 falls in band 1, whose middle 8.49 becomes 8.
void ColorMerge(Grid &g, const std::string &text)
{
    double e = TextValue(text);
    if (e > 7)
        e = 7;
    const double q = std::pow(2.0, e);
    for (int y = 0; y < g.h; ++y) {
        for (int x = 0; x < g.w; ++x) {
            int parts[3];
            for (int i = 0; i < 3; ++i) {
                const int c = (g.C(x, y) >> (8 * i)) & 255;
                const double centre = q * std::floor(c / q) + q / 2;
                double r = std::floor(centre);
                // Rounds to the nearest whole number, and an exact half to the even one: 2.5 gives
                // 2, 3.5 gives 4.
                if (centre - r > 0.5 || (centre - r == 0.5 && std::fmod(r, 2.0) != 0))
                    r += 1;
                // The middle of the last band can lie above a byte: at "2.5" a byte of 255 would
                // become 257.
                parts[i] = r > 255 ? 255 : static_cast<int>(r);
            }
            g.C(x, y) = parts[2] * 65536 + parts[1] * 256 + parts[0];
        }
    }
}

// Here k counts the pairs joined so far, so the run starts at x - k. Three equal cells give 2, -1,
// 0 after the first pair and 3, -1, -1 after the second.
void Colspan(Grid &g, int x0, int y0, bool joint)
{
    for (int y = y0; y < g.h; ++y) {
        int k = 0;
        for (int x = x0; x < g.w - 1; ++x) {
            // The first pass joins cells without a row span; the joint pass also joins neighbours
            // whose row spans are equal, which makes blocks.
            const bool test
                = joint ? g.RS(x, y) == g.RS(x + 1, y) : g.RS(x, y) == 0 && g.RS(x + 1, y) == 0;
            if (g.C(x, y) == g.C(x + 1, y) && test && k + 2 <= kMaxColSpan) {
                g.CS(x, y) = -1;
                g.CS(x + 1, y) = -1;
                // Must follow the two -1 marks: for the first pair of a run, x - k is x itself.
                g.CS(x - k, y) = k + 2;
                k = k + 1;
            } else {
                // A run stopped by the limit also ends here, and the next cell can start a new
                // one.
                k = 0;
            }
        }
    }
}

// Does down a column what Colspan does along a row, with the column spans as the plane that must
// agree.
void Rowspan(Grid &g, int x0, int y0, bool joint)
{
    for (int x = x0; x < g.w; ++x) {
        int k = 0;
        for (int y = y0; y < g.h - 1; ++y) {
            const bool test
                = joint ? g.CS(x, y) == g.CS(x, y + 1) : g.CS(x, y) == 0 && g.CS(x, y + 1) == 0;
            if (g.C(x, y) == g.C(x, y + 1) && test && k + 2 <= kMaxRowSpan) {
                g.RS(x, y) = -1;
                g.RS(x, y + 1) = -1;
                g.RS(x, y - k) = k + 2;
                k = k + 1;
            } else {
                k = 0;
            }
        }
    }
}

// The low byte of the word comes first in the text: 0x0080FF is padded to "0080FF" and turned into
// "FF8000".
std::string Hex(std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    std::string s = std::string("000000") + text;
    s = s.substr(s.size() - 6);
    return s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
}

} // namespace

ReferenceResult ReferenceConversion(const Picture &picture, const ConversionSettings &s)
{
    ReferenceResult out;
    out.width = picture.width;
    out.height = picture.height;
    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    out.color.assign(n, 0);
    out.colSpan.assign(n, 0);
    out.rowSpan.assign(n, 0);
    Grid g{picture.width, picture.height, out.color, out.colSpan, out.rowSpan};
    for (int y = 0; y < g.h; ++y) {
        for (int x = 0; x < g.w; ++x)
            g.C(x, y) = static_cast<std::int32_t>(picture.ColorAt(x, y));
    }
    if (TextValue(s.ColorMerge) > 0)
        ColorMerge(g, s.ColorMerge);
    // Both offsets go to both kinds of pass, so a skipped top line gets no row spans either, and a
    // skipped left column no column spans.
    const int x0 = s.RowspanSkipLeftLine ? 1 : 0;
    const int y0 = s.ColspanSkipTopLine ? 1 : 0;
    const bool both = !s.NoColspan && !s.NoRowspan && !s.NoBothspan;
    if (s.ColspanFirst) {
        if (!s.NoColspan)
            Colspan(g, x0, y0, false);
        if (!s.NoRowspan)
            Rowspan(g, x0, y0, false);
        if (both)
            Rowspan(g, x0, y0, true);
    } else {
        if (!s.NoRowspan)
            Rowspan(g, x0, y0, false);
        if (!s.NoColspan)
            Colspan(g, x0, y0, false);
        if (both)
            Colspan(g, x0, y0, true);
    }

    const std::string q = s.AddQuotes ? "\"" : "";
    // Sizes are multiplied from this written text, not from the typed one. A width of
    // "0.3333333333333333" becomes ".333333333333333", so a span of 3 gives ".999999999999999"
    // instead of "1".
    const std::string widthAttr = NumberText(TextValue(s.CellWidth));
    const std::string heightAttr = NumberText(TextValue(s.CellHeight));
    std::string filler;
    if (s.NetscapeFiller) {
        filler = "<TABLE BORDER=" + q + "0" + q + " CELLSPACING=" + q + "0" + q
            + " CELLPADDING=" + q + "0" + q + "><TR><TD></TD></TR></TABLE>";
    }
    out.lines.assign(static_cast<std::size_t>(g.h) + 10, "");
    std::string start = "<TABLE BORDER=" + q + NumberText(TextValue(s.Border)) + q
        + " CELLSPACING=" + q + NumberText(TextValue(s.CellSpacing)) + q + " CELLPADDING=" + q
        + NumberText(TextValue(s.CellPadding)) + q;
    if (s.NoCellSize) {
        start += " WIDTH=" + q + NumberText(TextValue(widthAttr) * g.w) + q + " HEIGHT=" + q
            + NumberText(TextValue(heightAttr) * g.h) + q;
    }
    out.lines[0] = start + ">";
    std::size_t line = 1;
    for (int y = 0; y < g.h; ++y) {
        std::string row = "<TR>";
        int x = 0;
        while (x < g.w) {
            const int c = g.CS(x, y), r = g.RS(x, y);
            // A cell covered in either direction writes nothing; the first cell of its span stands
            // for it.
            if (c < 0 || r < 0) {
                x = x + 1;
                continue;
            }
            std::string w = widthAttr, h = heightAttr, spans;
            if (c > 0) {
                w = NumberText(c * TextValue(widthAttr));
                spans += " COLSPAN=" + q + NumberText(c) + q;
            }
            if (r > 0) {
                h = NumberText(r * TextValue(heightAttr));
                spans += " ROWSPAN=" + q + NumberText(r) + q;
            }
            const std::string size
                = s.NoCellSize ? "" : "WIDTH=" + q + w + q + " HEIGHT=" + q + h + q + " ";
            row += "<TD " + size + "BGCOLOR=" + q + "#" + Hex(g.C(x, y)) + q + spans + ">" + filler
                + "</TD>";
            x = (c > 0 && r == 0) ? x + c : x + 1;
        }
        out.lines[line] = row + "</TR>";
        line = line + 1;
    }
    out.lines[line] = "</TABLE>";

    // Works on copies, so the lines in the result keep their capitals while the file text may lose
    // them.
    for (std::string entry : out.lines) {
        if (!s.CapitalLetters) {
            for (char &ch : entry) {
                if (ch >= 'A' && ch <= 'Z')
                    ch = static_cast<char>(ch + 32);
            }
        }
        // Leaves out the spare entries at the end: of the h + 10 lines, h + 2 are filled.
        if (!entry.empty())
            out.file += entry + "\r\n";
    }
    return out;
}

} // namespace tesselka::test
