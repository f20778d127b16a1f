#pragma once

namespace tesselka {

// What the table pass writes besides the cells' colours and spans.
struct TableOptions
{
    // The cell's size as the table's text gives it (what NumberText makes of the option's value,
    // read back), and the table's attributes.
    double cellWidth = 1;
    double cellHeight = 1;
    double border = 0;
    double cellSpacing = 0;
    double cellPadding = 0;
    bool addQuotes = false;
    bool netscapeFiller = false;
    bool noCellSize = false;
    // WIDTH and HEIGHT only on the one cell of each column, and of each row, that sizes it: the
    // topmost cell that spans only that column, and the leftmost that spans only that row. For
    // tables whose every column and row holds such a cell (the exact and the budget tilings'
    // guards); a column or row without one gets no size.
    bool compact = false;
};

} // namespace tesselka
