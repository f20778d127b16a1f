#include "engine/conversion.h"
#include "engine/number_text.h"

#include <string>

namespace tesselka {

namespace {

// The texts that stay the same for the whole table, worked out once at its start.
struct TableTexts
{
    std::string quote;
    std::string widthAttr;
    std::string heightAttr;
    double width = 0;  // the cell width read back from its attribute text
    double height = 0; // the same for the height
    std::string filler;
    bool cellSize = true;

    std::string Quoted(const std::string &value) const { return quote + value + quote; }
};

TableTexts TableTextsFor(const ConversionSettings &s)
{
    TableTexts t;
    t.quote = s.AddQuotes ? "\"" : "";
    t.widthAttr = NumberText(TextValue(s.CellWidth));
    t.heightAttr = NumberText(TextValue(s.CellHeight));
    // A spanned size is read back from the attribute text, so the 15 digits and the dropped sign
    // of NumberText carry over into it.
    t.width = TextValue(t.widthAttr);
    t.height = TextValue(t.heightAttr);
    if (s.NetscapeFiller) {
        const std::string zero = t.Quoted("0");
        t.filler = "<TABLE BORDER=" + zero + " CELLSPACING=" + zero + " CELLPADDING=" + zero
            + "><TR><TD></TD></TR></TABLE>";
    }
    t.cellSize = !s.NoCellSize;
    return t;
}

// Six hexadecimal digits, red first, although red is the low byte of the Color value.
std::string ColorHex(std::int32_t color)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex(6, '0');
    for (std::size_t i = 0; i < 3; ++i) {
        const int component = (color >> (8 * i)) & 0xFF;
        hex[2 * i] = kDigits[component >> 4];
        hex[2 * i + 1] = kDigits[component & 0xF];
    }
    return hex;
}

// The text of one emitted cell with marks c and r (0 or a head's span).
std::string CellText(const TableTexts &t, std::int32_t color, std::int32_t c, std::int32_t r)
{
    std::string cell = "<TD ";
    if (t.cellSize) {
        const std::string w = c > 0 ? NumberText(c * t.width) : t.widthAttr;
        const std::string h = r > 0 ? NumberText(r * t.height) : t.heightAttr;
        cell += "WIDTH=" + t.Quoted(w) + " HEIGHT=" + t.Quoted(h) + " ";
    }
    cell += "BGCOLOR=" + t.Quoted("#" + ColorHex(color));
    if (c > 0)
        cell += " COLSPAN=" + t.Quoted(NumberText(c));
    if (r > 0)
        cell += " ROWSPAN=" + t.Quoted(NumberText(r));
    cell += ">" + t.filler + "</TD>";
    return cell;
}

} // namespace

void Conversion::BuildHtmlTable()
{
    BeginPass("BuildHtmlTable");
    const ConversionSettings &s = m_settings;
    const TableTexts t = TableTextsFor(s);

    std::string start = "<TABLE BORDER=" + t.Quoted(NumberText(TextValue(s.Border)))
        + " CELLSPACING=" + t.Quoted(NumberText(TextValue(s.CellSpacing)))
        + " CELLPADDING=" + t.Quoted(NumberText(TextValue(s.CellPadding)));
    if (s.NoCellSize) {
        // Counted in a wide type: a picture 32768 pixels wide has MaxX + 1 beyond 16 bits.
        const double columns = static_cast<double>(m_maxX) + 1.0;
        const double rows = static_cast<double>(m_maxY) + 1.0;
        start += " WIDTH=" + t.Quoted(NumberText(t.width * columns))
            + " HEIGHT=" + t.Quoted(NumberText(t.height * rows));
    }
    start += ">";
    m_lines[0] = start;

    int lineIndex = 1;
    long long cells = 0;
    for (int y = 0; y <= m_maxY; ++y) {
        std::string &line = m_lines[lineIndex];
        line = "<TR>";
        int x = 0;
        while (x <= m_maxX) {
            const std::int32_t c = m_grid.ColSpan(x, y);
            const std::int32_t r = m_grid.RowSpan(x, y);
            int next = x + 1;
            if (c >= 0 && r >= 0) {
                line += CellText(t, m_grid.Color(x, y), c, r);
                ++cells;
                // A COLSPAN cell's covered neighbours in this row are jumped over; after a joint
                // cell they are visited and, being covered, emit nothing.
                if (c > 0 && r == 0)
                    next = x + c;
            }
            Yield();
            x = next;
        }
        line += "</TR>";
        ++lineIndex;
        UpdateProgress(y, m_maxY);
    }
    m_lines[lineIndex] = "</TABLE>";
    m_cellCount = cells;
}

} // namespace tesselka
