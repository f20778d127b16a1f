#pragma once

#include "engine/html/table_options.h"
#include "engine/passes/span_merge.h"
#include "engine/settings/conversion_settings.h"
#include "engine/transparent_color.h"

#include <cstdint>
#include <optional>

namespace tesselka {

// A run's options as numbers and choices, read from the settings' texts once as the run begins:
// no pass reads a text. The plan (pass_plan.h) hands each pass its part.
struct RunOptions
{
    double colorMerge = 0; // MergeColors' exponent; the pass runs when it is above 0
    bool exact = false;
    std::uint64_t maxBytes = 0; // the budget of TileBudget, which replaces the merges; 0: none
    std::uint64_t pageBytes = 0; // the file's bytes around the table: --page's document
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
