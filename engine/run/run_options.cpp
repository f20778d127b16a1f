#include "engine/run/run_options.h"

#include "engine/html/number_text.h"
#include "engine/run/color_text.h"

namespace tesselka {

namespace {

// The value that the table's text shows for the option, as the table reads it back for the sizes
// of spanned cells: a size is written as NumberText makes it, and its multiples follow from that.
double WrittenValue(const std::string &text)
{
    return TextValue(NumberText(TextValue(text)));
}

} // namespace

RunOptions ReadRunOptions(const ConversionSettings &s)
{
    RunOptions o;
    o.colorMerge = TextValue(s.ColorMerge);
    o.exact = s.Exact;
    o.colspan = !s.NoColspan;
    o.rowspan = !s.NoRowspan;
    o.bothspan = !s.NoBothspan;
    o.colspanFirst = s.ColspanFirst;
    o.mergeArea = {s.ColspanSkipTopLine ? 1 : 0, s.RowspanSkipLeftLine ? 1 : 0};
    o.table.cellWidth = WrittenValue(s.CellWidth);
    o.table.cellHeight = WrittenValue(s.CellHeight);
    o.table.border = TextValue(s.Border);
    o.table.cellSpacing = TextValue(s.CellSpacing);
    o.table.cellPadding = TextValue(s.CellPadding);
    o.table.addQuotes = s.AddQuotes;
    o.table.netscapeFiller = s.NetscapeFiller;
    o.table.noCellSize = s.NoCellSize;
    o.capitalLetters = s.CapitalLetters;
    o.composition.background = ColorFromText(s.Background).value_or(0xFFFFFFu);
    o.composition.keepTransparent = s.Transparent;
    o.transparentColor = ColorFromText(s.TransparentColor);
    return o;
}

} // namespace tesselka
