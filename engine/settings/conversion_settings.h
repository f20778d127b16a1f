#pragma once

#include <string>

namespace tesselka {

// The option values of one run, one field per option of the window; settings_table.h describes
// each of them for the command line, the fuzzer and the tests. The texts stay exactly as typed
// (UTF-8); every pass that needs a number reads it with TextValue where it uses it. The defaults
// are the window's initial values.
struct ConversionSettings
{
    std::string ImagePath;
    std::string CellWidth = "1";
    std::string CellHeight = "1";
    std::string Border = "0";
    std::string CellSpacing = "0";
    std::string CellPadding = "0";
    std::string ColorMerge = "0";
    bool NoColspan = false;
    bool NoRowspan = false;
    bool NoBothspan = false;
    bool AddQuotes = false;
    bool ColspanSkipTopLine = false;
    bool RowspanSkipLeftLine = false;
    bool NetscapeFiller = false;
    bool NoCellSize = false;
    bool ColspanFirst = true;
    bool CapitalLetters = true;
    // One tiling pass instead of the four span merges: the fewest cells it can find, with a cell
    // of span 1 in every column and row, so that every browser draws the table exactly. The merge
    // flags (NoColspan, NoRowspan, NoBothspan, ColspanFirst and the two skip options) are then
    // not read.
    bool Exact = false;
    // With Exact or MaxBytes: WIDTH and HEIGHT only on the one cell of each column and of each row
    // that sizes it, which the tilings' cells of span 1 make safe; the table is about a quarter
    // smaller. Ignored without them, whose merges leave columns and rows without such a cell.
    bool Compact = false;
    // The most bytes the HTML file may take, as a size text (100000, 100K, 100KB: SizeFromText);
    // empty for no limit. With a limit the run writes the exact table when it fits, and otherwise
    // the table of one-colour rectangles that draws the picture best within the bytes; the merge
    // flags and ColorMerge are then not read.
    std::string MaxBytes;
    // Fully transparent pixels (alpha 0, a GIF's transparent index, a PNG's tRNS colour) become
    // cells without BGCOLOR, through which the page shows, instead of being composed over
    // Background. Not in the window, which composes over white.
    bool Transparent = false;
    // A colour, RRGGBB or #RRGGBB in either letter case (run/color_text.h), whose pixels become
    // cells without BGCOLOR too, after compositing; empty for none.
    std::string TransparentColor;
    // The colour, in the same form, that partly transparent pixels (and fully transparent ones
    // without Transparent) are composed over.
    std::string Background = "FFFFFF";
    // A whole HTML5 document around the table (page_settings.h), titled Title or, when that is
    // empty, the picture's file name. Not in the window, nor in the settings table: like the
    // command line's -o, they say what the file holds around the table, not what the table is.
    bool Page = false;
    std::string Title;
};

} // namespace tesselka
