#include "engine/run/run_options.h"

#include "engine/run/page_settings.h"

#include "engine/settings/color_text.h"
#include "engine/settings/number_text.h"
#include "engine/settings/size_text.h"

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
    o.maxBytes = SizeFromText(s.MaxBytes).value_or(0);
    if (const std::optional<PageOptions> page = PageOptionsOf(s))
        o.pageBytes = PageStart(*page).size() + PageEnd().size();
    // A budget tiles exactly when the exact table fits, as a part of its own pass.
    o.exact = s.Exact && o.maxBytes == 0;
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
    // Only a tiling with guards has a cell of span 1 in every column and row to carry the size.
    o.table.compact = s.Compact && (s.Exact || o.maxBytes > 0);
    o.capitalLetters = s.CapitalLetters;
    o.composition.background = ColorFromText(s.Background).value_or(0xFFFFFFu);
    o.composition.keepTransparent = s.Transparent;
    o.transparentColor = ColorFromText(s.TransparentColor);
    return o;
}

} // namespace tesselka
