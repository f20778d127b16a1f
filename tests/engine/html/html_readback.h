#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tesselka::test {

// Reading a written table back, the way a browser does, so that tests can check what the file
// draws rather than how its text looks. The parser knows our own output only and is strict about
// it; anything else is an error.

// A file the parser refuses, or a table that does not tile its columns; the message names the
// line and column of the file, or the row and column of the table.
class ReadbackError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One TD of a table row as written.
struct TableCell
{
    std::uint32_t color = 0;      // BGCOLOR in the Color layout, 0x00BBGGRR; kTransparent without
    int colSpan = 1;              // 1 when the cell has no COLSPAN
    int rowSpan = 1;              // 1 when the cell has no ROWSPAN
    std::optional<double> width;  // WIDTH, when the cell has its size
    std::optional<double> height; // HEIGHT, likewise
};

// A whole file: the attributes of the TABLE start line (names in capitals, values without their
// quotes), the cells of every row, and the text options the file was written with.
struct TableText
{
    std::map<std::string, std::string> attributes;
    std::vector<std::vector<TableCell>> rows;
    bool quoted = false;       // every value stands between double quotes
    bool smallLetters = false; // the whole file is in small letters
    bool filler = false;       // every cell holds the empty filler table
};

// Parses the bytes of a file that WriteHtmlFile wrote: 7-bit ASCII, CR LF after every line, the
// table start line, one "<TR>…</TR>" line per row and "</TABLE>"; one letter case for the whole
// file; quotes around every value or around none; the filler in every cell or in none; BGCOLOR on
// every cell but those of transparent pixels, WIDTH and HEIGHT on every cell or on none, COLSPAN
// and ROWSPAN only from 2 up. Throws ReadbackError at the first thing that is not so. A
// `compact` file (--compact) may have WIDTH and HEIGHT apart, on any of its cells.
TableText ParseTableText(std::string_view file, bool compact = false);

// Where a cell landed in the table's grid: its top left slot and its spans as placed.
struct PlacedCell
{
    int x = 0;
    int y = 0;
    int colSpan = 1;
    int rowSpan = 1;
};

// The picture that the table draws: one colour per slot of the table's grid.
struct RebuiltPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> colors; // row by row, 0x00BBGGRR or kTransparent
    std::vector<PlacedCell> cells;     // every cell, in table order

    std::uint32_t At(int x, int y) const
    {
        return colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                      + static_cast<std::size_t>(x)];
    }
};

// Places the cells by the HTML table model: each cell of a row goes to the first column that no
// cell from a row above still occupies, and spans over COLSPAN columns and ROWSPAN rows; COLSPAN
// is clipped at 1000 and ROWSPAN at 65534 as browsers clip them. The table is as wide as its first
// row. Throws ReadbackError when a cell overlaps another, a ROWSPAN reaches below the last row, or
// a row together with the cells from above does not fill that width exactly.
RebuiltPicture RebuildPicture(const TableText &table);

} // namespace tesselka::test
