/*
 * Turns the text of a written HTML table back into data in two stages. ParseTableText splits the
 * bytes into checked lines, brings them to capital letters and walks each one with a LineReader,
 * whose position moves forward as tokens match; the value helpers decode attributes and report
 * through that same reader, so their errors carry its line and column. RebuildPicture then works
 * on the parsed cells alone, placing them into a grid of slots and flattening that into one colour
 * per slot. It relies on the parser having refused a table without rows. Both stages stop at the
 * first fault by throwing ReadbackError.
 */
#include "html_readback.h"

#include "engine/transparent_color.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <sstream>

namespace tesselka::test {

namespace {

// The HTML table model's clipping of spans.
constexpr int kBrowserMaxColSpan = 1000;
constexpr int kBrowserMaxRowSpan = 65534;

// Reads one line of the file, already in capital letters, from left to right. Every failure names
// the line and the column where the text stopped being what the writer writes.
class LineReader
{
public:
    // Keeps a view, not a copy: the string behind `text` must outlive the reader and stay
    // unchanged meanwhile. ParseTableText therefore changes letter case in all lines before it
    // makes its first reader.
    LineReader(std::string_view text, int lineNumber) : m_text(text), m_line(lineNumber) { }

    bool AtEnd() const { return m_at == m_text.size(); }
    // Looks ahead without moving. At the end of the line the rest is an empty view, so the answer
    // is false for any non-empty token and nothing is read out of range.
    bool Next(std::string_view token) const { return m_text.substr(m_at).starts_with(token); }

    // Moves past the token only when it matches; on a mismatch the position stays put, so the
    // reported column is where the token should have begun.
    void Expect(std::string_view token)
    {
        if (!Next(token))
            Fail("expected \"" + std::string(token) + "\"");
        m_at += token.size();
    }

    // The attributes of a start tag after its name, up to and including its ">": every attribute
    // is a blank, a name, "=" and a value, quoted exactly when the file quotes.
    std::map<std::string, std::string> Attributes(bool quoted)
    {
        std::map<std::string, std::string> attributes;
        // A line that ends before ">" cannot loop forever: Next is false there, and the Expect for
        // a blank then throws.
        while (!Next(">")) {
            Expect(" ");
            const std::size_t nameStart = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= 'A' && m_text[m_at] <= 'Z')
                ++m_at;
            const std::string name(m_text.substr(nameStart, m_at - nameStart));
            if (name.empty())
                Fail("expected an attribute name");
            Expect("=");
            std::string value;
            if (quoted) {
                Expect("\"");
                // A quoted value runs to the next double quote, so blanks and ">" inside it are
                // taken as part of the value and left for the value readers to judge.
                const std::size_t end = m_text.find('"', m_at);
                if (end == std::string_view::npos)
                    Fail("unterminated quoted value");
                value = m_text.substr(m_at, end - m_at);
                m_at = end + 1;
            } else {
                // An unquoted value stops before a blank or ">". With neither left, find_first_of
                // gives npos, which min turns into the end of the line; the next round of the loop
                // then fails for want of ">".
                const std::size_t end = std::min(m_text.find_first_of(" >", m_at), m_text.size());
                value = m_text.substr(m_at, end - m_at);
                m_at = end;
                if (value.find('"') != std::string::npos)
                    Fail("a quote in a file written without quotes");
            }
            // The value readers look at text[0] without checking the length; refusing empty values
            // here is what allows that.
            if (value.empty())
                Fail("empty value of " + name);
            // emplace keeps the first value and reports false for a repeated name, so a duplicate
            // is an error and not a silent overwrite.
            if (!attributes.emplace(name, value).second)
                Fail(name + " given twice");
        }
        Expect(">");
        return attributes;
    }

    // Columns count from 1. The excerpt is at most 80 characters and starts up to 40 before the
    // position: at m_at 100 the message says column 101 and shows the text from offset 60 on.
    // Being [[noreturn]], it lets callers go on without an else branch.
    [[noreturn]] void Fail(const std::string &what) const
    {
        std::ostringstream message;
        message << "line " << m_line << ", column " << m_at + 1 << ": " << what << " in \""
                << m_text.substr(m_at > 40 ? m_at - 40 : 0, 80) << "\"";
        throw ReadbackError(message.str());
    }

private:
    std::string_view m_text;
    // Offset of the next unread character. It never passes m_text.size(), which keeps the substr
    // calls from throwing.
    std::size_t m_at = 0;
    int m_line;
};

// A size as NumberText writes it: digits with at most one ".", possibly an exponent, no sign.
double SizeValue(const LineReader &reader, const std::string &name, const std::string &text)
{
    // strtod alone would also take "INF", "NAN", hexadecimal and leading blanks; the character
    // list shuts these out. The end check then catches what strtod leaves unread, such as the ".3"
    // of "1.2.3".
    const bool allowed = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == '+' || c == '-';
    });
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (!allowed || text[0] == '-' || text[0] == '+' || end != text.c_str() + text.size())
        reader.Fail(name + " is not a number: " + text);
    return value;
}

int SpanValue(const LineReader &reader, const std::string &name, const std::string &text)
{
    int value = 0;
    // from_chars reports a number too large for int as an error, and the end check refuses
    // trailing text. A leading zero is refused as well, so "02" fails although its value would be
    // 2; a negative number parses but falls to the check below.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text[0] == '0')
        reader.Fail(name + " is not a whole number: " + text);
    if (value < 2)
        reader.Fail(name + " below 2: the writer leaves a span of 1 out");
    return value;
}

std::uint32_t ColorValue(const LineReader &reader, const std::string &text)
{
    unsigned rgb = 0;
    // The length is tested first, so the later reads of seven characters stay in range. Only
    // capital hex digits count, because lines of a small-letter file have been raised to capitals
    // by now.
    const bool hex = text.size() == 7 && text[0] == '#'
        && std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
    // For "#1E2D3C" rgb is 0x1E2D3C; the return swaps the outer bytes and keeps the middle one,
    // giving 0x3C2D1E.
    if (!hex || std::from_chars(text.data() + 1, text.data() + 7, rgb, 16).ec != std::errc())
        reader.Fail("BGCOLOR is not #RRGGBB: " + text);
    // The file writes red first; the Color layout holds red in the low byte.
    return ((rgb >> 16) & 0xFFu) | (rgb & 0x00FF00u) | ((rgb & 0xFFu) << 16);
}

// Takes the map by value because operator[] needs a map it may change; each lookup is guarded by
// contains, so no empty entry is ever created and passed on.
TableCell CellFrom(const LineReader &reader, std::map<std::string, std::string> attributes,
                   bool compact)
{
    static const std::set<std::string> kKnown
        = {"BGCOLOR", "COLSPAN", "HEIGHT", "ROWSPAN", "WIDTH"};
    for (const auto &[name, value] : attributes) {
        if (!kKnown.contains(name))
            reader.Fail("unknown cell attribute " + name);
    }
    // Outside compact files this pairing is what lets ParseTableText count sized cells by their
    // width alone.
    if (!compact && attributes.contains("WIDTH") != attributes.contains("HEIGHT"))
        reader.Fail("a cell with only one of WIDTH and HEIGHT");
    TableCell cell;
    // A cell without BGCOLOR shows the page: a transparent pixel.
    cell.color
        = attributes.contains("BGCOLOR") ? ColorValue(reader, attributes["BGCOLOR"]) : kTransparent;
    if (attributes.contains("COLSPAN"))
        cell.colSpan = SpanValue(reader, "COLSPAN", attributes["COLSPAN"]);
    if (attributes.contains("ROWSPAN"))
        cell.rowSpan = SpanValue(reader, "ROWSPAN", attributes["ROWSPAN"]);
    if (attributes.contains("WIDTH"))
        cell.width = SizeValue(reader, "WIDTH", attributes["WIDTH"]);
    if (attributes.contains("HEIGHT"))
        cell.height = SizeValue(reader, "HEIGHT", attributes["HEIGHT"]);
    return cell;
}

// The lines of the file without their CR LF, checking the bytes on the way.
std::vector<std::string> FileLines(std::string_view file)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        // Searching for the pair means a lone CR or LF stays inside the line and is refused below
        // as a control byte. For "a\r\nb\r\n" start goes 0, 3, 6 and the loop ends with two lines.
        const std::size_t end = file.find("\r\n", start);
        if (end == std::string_view::npos)
            throw ReadbackError("line " + std::to_string(lines.size() + 1)
                                + " does not end in CR LF");
        const std::string_view line = file.substr(start, end - start);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Where char is signed, a byte such as 0xC3 would be negative; the cast makes the
            // message show 195.
            const auto byte = static_cast<unsigned char>(line[i]);
            if (byte < 0x20 || byte >= 0x7F) {
                throw ReadbackError("line " + std::to_string(lines.size() + 1) + ", column "
                                    + std::to_string(i + 1) + ": byte " + std::to_string(byte)
                                    + " is not printable 7-bit ASCII");
            }
        }
        lines.emplace_back(line);
        start = end + 2;
    }
    if (lines.empty())
        throw ReadbackError("the file is empty");
    return lines;
}

} // namespace

TableText ParseTableText(std::string_view file, bool compact)
{
    std::vector<std::string> lines = FileLines(file);
    // Anything but "<table" at the very start counts as a file in capitals, so "<Table" is refused
    // at column 3 for its "a".
    TableText table;
    // One case for the whole file: the writer lower-cases whole lines or nothing.
    table.smallLetters = lines[0].starts_with("<table");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string &line = lines[i];
        const std::size_t wrong = line.find_first_of(
            table.smallLetters ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "abcdefghijklmnopqrstuvwxyz");
        if (wrong != std::string::npos) {
            throw ReadbackError("line " + std::to_string(i + 1) + ", column "
                                + std::to_string(wrong + 1)
                                + ": a letter of the other case in a file of "
                                + (table.smallLetters ? "small" : "capital") + " letters");
        }
        // After this step everything below compares against capitals only, values included:
        // "#ff00ff" becomes "#FF00FF". It must follow the case check, which would otherwise have
        // nothing left to find.
        if (table.smallLetters) {
            std::transform(line.begin(), line.end(), line.begin(), [](char c) {
                return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            });
        }
    }

    LineReader start(lines[0], 1);
    start.Expect("<TABLE");
    // The first value tells whether the file quotes; Attributes holds every other one to it.
    const std::size_t firstValue = lines[0].find('=');
    // An "=" at the very end of the line is fine here: compare may start at the string's end,
    // finds no quote and leaves the file counted as unquoted.
    table.quoted
        = firstValue != std::string::npos && lines[0].compare(firstValue + 1, 1, "\"") == 0;
    table.attributes = start.Attributes(table.quoted);
    if (!start.AtEnd())
        start.Fail("text after the table start");
    for (const char *name : {"BORDER", "CELLSPACING", "CELLPADDING"}) {
        if (!table.attributes.contains(name))
            start.Fail(std::string("the table start without ") + name);
    }
    for (const auto &[name, value] : table.attributes) {
        if (name != "BORDER" && name != "CELLSPACING" && name != "CELLPADDING" && name != "WIDTH"
            && name != "HEIGHT")
            start.Fail("unknown table attribute " + name);
        // Called for its check alone; the attributes stay in the table as text.
        SizeValue(start, name, value);
    }
    if (table.attributes.contains("WIDTH") != table.attributes.contains("HEIGHT"))
        start.Fail("the table start with only one of WIDTH and HEIGHT");

    // The filler is matched as one exact piece of text, so it has to carry the same quoting as the
    // rest of the file.
    const std::string q = table.quoted ? "\"" : "";
    const std::string filler = "<TABLE BORDER=" + q + "0" + q + " CELLSPACING=" + q + "0" + q
        + " CELLPADDING=" + q + "0" + q + "><TR><TD></TD></TR></TABLE>";
    std::size_t cells = 0, filled = 0;
    // Declared outside the loop because its final value tells how the table ended: in a file of
    // four lines, "</TABLE>" must stop it at 3.
    std::size_t i = 1;
    for (; i < lines.size() && lines[i] != "</TABLE>"; ++i) {
        LineReader row(lines[i], static_cast<int>(i) + 1);
        row.Expect("<TR>");
        // The row is added before its cells are read, so "<TR></TR>" stays as an empty row. That
        // matters for ROWSPAN: such a row may be filled wholly by cells from above.
        std::vector<TableCell> &cellsOfRow = table.rows.emplace_back();
        while (!row.Next("</TR>")) {
            row.Expect("<TD");
            cellsOfRow.push_back(CellFrom(row, row.Attributes(table.quoted), compact));
            ++cells;
            if (row.Next(filler)) {
                row.Expect(filler);
                ++filled;
            }
            row.Expect("</TD>");
        }
        row.Expect("</TR>");
        if (!row.AtEnd())
            row.Fail("text after the row");
    }
    if (i != lines.size() - 1)
        throw ReadbackError(i == lines.size() ? "no \"</TABLE>\" line"
                                              : "lines after \"</TABLE>\"");
    if (table.rows.empty())
        throw ReadbackError("a table without rows");
    // All or none: 3 fillers among 4 cells is an error, while 0 or 4 passes.
    if (filled != 0 && filled != cells)
        throw ReadbackError("the filler in " + std::to_string(filled) + " of "
                            + std::to_string(cells) + " cells");
    table.filler = filled != 0;
    std::size_t sized = 0;
    for (const auto &row : table.rows)
        sized += static_cast<std::size_t>(std::count_if(
            row.begin(), row.end(), [](const TableCell &cell) { return cell.width.has_value(); }));
    if (!compact && sized != 0 && sized != cells)
        throw ReadbackError("WIDTH and HEIGHT on " + std::to_string(sized) + " of "
                            + std::to_string(cells) + " cells");
    return table;
}

RebuiltPicture RebuildPicture(const TableText &table)
{
    // Example: row 0 holds A with ROWSPAN 2 and then B, row 1 holds C. A takes column 0 of both
    // rows, B column 1 of row 0; in row 1 the search skips A's slot and C lands in column 1, so
    // the picture is 2 by 2.
    const int height = static_cast<int>(table.rows.size());
    RebuiltPicture picture;
    // Per row, the colours of the slots taken so far; rows below fill up with ROWSPAN cells.
    std::vector<std::vector<std::optional<std::uint32_t>>> slots(static_cast<std::size_t>(height));
    // Rows and columns count from 0 here, as slots of the grid, unlike the line and column numbers
    // of the parser's messages.
    auto fail = [](int x, int y, const std::string &what) {
        throw ReadbackError("table row " + std::to_string(y) + ", column " + std::to_string(x)
                            + ": " + what);
    };
    for (int y = 0; y < height; ++y) {
        int x = 0;
        for (const TableCell &cell : table.rows[static_cast<std::size_t>(y)]) {
            // This reference survives the resizing below: the inner vectors grow, but `slots`
            // itself keeps its size.
            auto &row = slots[static_cast<std::size_t>(y)];
            while (x < std::ssize(row) && row[static_cast<std::size_t>(x)].has_value())
                ++x;
            // The placed cell records the clipped spans: a COLSPAN of 1200 takes 1000 columns.
            const int colSpan = std::min(cell.colSpan, kBrowserMaxColSpan);
            const int rowSpan = std::min(cell.rowSpan, kBrowserMaxRowSpan);
            picture.cells.push_back({x, y, colSpan, rowSpan});
            // Has to come before the loop over yy, which indexes `slots` by row: in a table of 3
            // rows, a ROWSPAN of 2 at row 2 would reach for a fourth.
            if (y + rowSpan > height)
                fail(x, y, "ROWSPAN " + std::to_string(rowSpan) + " reaches below the last row");
            for (int yy = y; yy < y + rowSpan; ++yy) {
                auto &below = slots[static_cast<std::size_t>(yy)];
                // Growing a lower row leaves empty slots to the left of the new cell. They are no
                // fault yet, as that row's own cells may still fill them; the final pass reports
                // those left over.
                if (std::ssize(below) < x + colSpan)
                    below.resize(static_cast<std::size_t>(x + colSpan));
                for (int xx = x; xx < x + colSpan; ++xx) {
                    auto &slot = below[static_cast<std::size_t>(xx)];
                    // Only the cell's first column was searched for a free slot. With column 1
                    // taken from above, a cell of COLSPAN 2 placed at column 0 runs into it and is
                    // caught here.
                    if (slot.has_value())
                        fail(xx, yy, "two cells overlap");
                    slot = cell.color;
                }
            }
            x += colSpan;
        }
    }

    // No row lies above row 0, so its width comes from its own cells alone and serves as the
    // measure for the others.
    picture.width = static_cast<int>(slots[0].size());
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        const auto &row = slots[static_cast<std::size_t>(y)];
        // Checked before the slots are read, so that x stays in range and every row adds exactly
        // `width` colours, which At() relies on to find slot (x, y) at y * width + x.
        if (std::ssize(row) != picture.width) {
            fail(static_cast<int>(row.size()), y,
                 "the row and the cells from above fill " + std::to_string(row.size()) + " of "
                     + std::to_string(picture.width) + " columns");
        }
        for (int x = 0; x < picture.width; ++x) {
            if (!row[static_cast<std::size_t>(x)].has_value())
                fail(x, y, "a column that no cell fills");
            picture.colors.push_back(*row[static_cast<std::size_t>(x)]);
        }
    }
    return picture;
}

} // namespace tesselka::test
