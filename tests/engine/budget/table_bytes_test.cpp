#include "engine/budget/table_bytes.h"

#include "engine/settings/number_text.h"
#include "engine/tiling/exact_tiling.h"
#include "engine/transparent_color.h"

#include "tests/engine/budget/table_check.h"
#include "tests/support/tiling_observers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tesselka {
namespace {

using test::Planes;

struct TextCase
{
    const char *name;
    TableOptions options;
};

TableOptions Text(double w, double h, double border, double spacing, double padding,
                      bool quotes, bool filler, bool noCellSize)
{
    TableOptions o;
    o.cellWidth = w;
    o.cellHeight = h;
    o.border = border;
    o.cellSpacing = spacing;
    o.cellPadding = padding;
    o.addQuotes = quotes;
    o.netscapeFiller = filler;
    o.noCellSize = noCellSize;
    return o;
}

// Sizes whose spanned texts change length at different spans (".5" gives "1", "1.5", "10"; 0.3
// gives 15 digits from 0.3 x 3 on), signs the text drops, and every flag.
// clang-format off
const TextCase kTexts[] = {
    {"Defaults",        Text(1,    1,    0,   0,  0,    false, false, false)},
    {"Quotes",          Text(1,    1,    0,   0,  0,    true,  false, false)},
    {"Filler",          Text(1,    1,    0,   0,  0,    false, true,  false)},
    {"QuotedFiller",    Text(1,    1,    0,   0,  0,    true,  true,  false)},
    {"NoCellSize",      Text(1,    1,    0,   0,  0,    false, false, true)},
    {"NoCellSizeSized", Text(7,    0.5,  0,   0,  0,    true,  false, true)},
    {"Fractions",       Text(0.5,  2.25, 0,   0,  0,    false, false, false)},
    {"Thirds",          Text(0.3,  -12,  3,   0,  0,    true,  true,  false)},
    {"Attributes",      Text(12,   9,   -2,  10, 1.5,  false, false, false)},
    {"Zero",            Text(0,    0,    0,   0,  0,    false, false, false)},
};
// clang-format on

// The count holds the table pass's own bytes, by marks and by cells, over random partitions with
// transparent and opaque cells on small pictures and on one wide enough for spans of 1000.
TEST(TableBytes, CountsTheBytesTheTablePassWrites)
{
    std::mt19937 random(5);
    struct Size
    {
        int w, h, maxSpan;
    };
    const Size sizes[]
        = {{1, 1, 1000}, {7, 1, 1000}, {1, 9, 1000}, {23, 17, 1000}, {40, 12, 6}, {1100, 3, 1000}};
    for (const TextCase &t : kTexts) {
        SCOPED_TRACE(t.name);
        for (const Size &s : sizes) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + " round "
                             + std::to_string(round));
                Planes p = test::RandomPicture(random, s.w, s.h, 3, 5, round % 2 ? 0.3 : 0);
                test::RandomMarks(random, p, s.maxSpan);
                const TableBytes bytes(t.options, s.w, s.h);
                const std::uint64_t written = test::WrittenTableBytes(p, t.options);
                EXPECT_EQ(bytes.Table(p.color.data(), p.colSpan.data(), p.rowSpan.data()), written);
                std::string fault;
                std::uint64_t byCells = bytes.Fixed();
                for (const test::MarkedCell &c : test::ReadCells(p, fault)) {
                    byCells += bytes.Cell(c.w, c.h,
                                          p.color[p.At(c.x, c.y)]
                                              == static_cast<std::int32_t>(kTransparent));
                }
                ASSERT_EQ(fault, "");
                EXPECT_EQ(byCells, written);
            }
        }
    }
}

// A compact table as it is to be written: WIDTH only on the first cell of each column that spans
// that column alone, HEIGHT only on the first of each row that spans that row alone, each in the
// place and form the sized cells have them.
std::uint64_t CompactReference(const Planes &p, const TableOptions &o)
{
    const std::string q = o.addQuotes ? "\"" : "";
    std::string filler;
    if (o.netscapeFiller) {
        filler = "<TABLE BORDER=" + q + "0" + q + " CELLSPACING=" + q + "0" + q
            + " CELLPADDING=" + q + "0" + q + "><TR><TD></TD></TR></TABLE>";
    }
    std::string text = "<TABLE BORDER=" + q + NumberText(o.border) + q + " CELLSPACING=" + q
        + NumberText(o.cellSpacing) + q + " CELLPADDING=" + q + NumberText(o.cellPadding) + q
        + ">\r\n";
    std::vector<char> widthGiven(static_cast<std::size_t>(p.width), 0);
    std::vector<char> heightGiven(static_cast<std::size_t>(p.height), 0);
    std::string fault;
    const auto cells = test::ReadCells(p, fault);
    std::size_t next = 0;
    for (int y = 0; y < p.height; ++y) {
        text += "<TR>";
        while (next < cells.size() && cells[next].y == y) {
            const test::MarkedCell &c = cells[next++];
            const bool transparent
                = p.color[p.At(c.x, c.y)] == static_cast<std::int32_t>(kTransparent);
            std::vector<std::string> sizes;
            if (c.w == 1 && !widthGiven[static_cast<std::size_t>(c.x)]) {
                widthGiven[static_cast<std::size_t>(c.x)] = 1;
                sizes.push_back("WIDTH=" + q + NumberText(o.cellWidth) + q);
            }
            if (c.h == 1 && !heightGiven[static_cast<std::size_t>(c.y)]) {
                heightGiven[static_cast<std::size_t>(c.y)] = 1;
                sizes.push_back("HEIGHT=" + q + NumberText(o.cellHeight) + q);
            }
            // "<TD WIDTH=w BGCOLOR=…" and "<TD WIDTH=w>" alike: a blank before each attribute.
            text += "<TD";
            for (const std::string &s : sizes)
                text += " " + s;
            if (!transparent)
                text += " BGCOLOR=" + q + "#000000" + q;
            if (c.w > 1)
                text += " COLSPAN=" + q + NumberText(c.w) + q;
            if (c.h > 1)
                text += " ROWSPAN=" + q + NumberText(c.h) + q;
            text += ">" + filler + "</TD>";
        }
        text += "</TR>\r\n";
    }
    text += "</TABLE>\r\n";
    return text.size();
}

// With compact sizes, the count is that of the compact text for tables with guards: the exact
// tiling's, on pictures with transparent pixels and without.
TEST(TableBytes, CountsCompactSizesOnTablesWithGuards)
{
    std::mt19937 random(8);
    for (const TextCase &t : kTexts) {
        if (t.options.noCellSize)
            continue;
        SCOPED_TRACE(t.name);
        TableOptions o = t.options;
        o.compact = true;
        for (int round = 0; round < 6; ++round) {
            const int w = 1 + static_cast<int>(random() % 30);
            const int h = 1 + static_cast<int>(random() % 20);
            Planes p = test::RandomPicture(random, w, h, 4, 3, round % 2 ? 0.4 : 0);
            test::CountingObserver observer;
            TileExactly(p.color.data(), w, h, p.colSpan.data(), p.rowSpan.data(), observer);
            const TableBytes bytes(o, w, h);
            EXPECT_EQ(bytes.Table(p.color.data(), p.colSpan.data(), p.rowSpan.data()),
                      CompactReference(p, o));
            // And that of the table pass's own compact text.
            EXPECT_EQ(bytes.Table(p.color.data(), p.colSpan.data(), p.rowSpan.data()),
                      test::WrittenTableBytes(p, o));
        }
    }
}

} // namespace
} // namespace tesselka
