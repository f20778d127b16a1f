#pragma once

#include "engine/run/conversion_settings.h"
#include "engine/transparent_color.h"

#include <cstdint>
#include <optional>

namespace tesselka {

// The part of the grid the span merges work on: the skip options keep row 0 and column 0 out of
// every merge, in all four passes alike.
struct MergeArea
{
    int firstRow = 0;
    int firstColumn = 0;
};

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
};

// A run's options as numbers and choices, read from the settings' texts once as the run begins:
// no pass reads a text.
struct RunOptions
{
    double colorMerge = 0; // MergeColors' exponent; the pass runs when it is above 0
    bool exact = false;
    bool colspan = true;
    bool rowspan = true;
    bool bothspan = true;
    bool colspanFirst = true;
    MergeArea mergeArea;
    TableOptions table;
    bool capitalLetters = true;
    // How the decoder composes pixels that are not opaque (Transparent, Background), and the
    // colour whose pixels become transparent once composed (TransparentColor). A colour text that
    // names no colour (the command line refuses one; another host may hand it in) counts as its
    // default: white, and no transparent colour.
    PixelComposition composition;
    std::optional<std::uint32_t> transparentColor;

    // Whether the grid may hold transparent pixels (kTransparent) once read.
    bool KeepsTransparent() const
    {
        return composition.keepTransparent || transparentColor.has_value();
    }
};

RunOptions ReadRunOptions(const ConversionSettings &settings);

} // namespace tesselka
