#pragma once

#include "engine/html/table_options.h"

namespace tesselka {

class LineSink;
class PixelGrid;
class RunContext;

// BuildHtmlTable: the table's lines, made from the grid's colours and span marks, handed to
// `sink` row by row as they are built (a run's sink is the page's temporary file, so that the
// page is never held in memory whole). Yields once per position visited and reports each row.
// A cell of a transparent pixel (kTransparent) has no BGCOLOR and every other attribute as any
// cell. Returns the number of cells in the table.
long long BuildHtmlTable(const PixelGrid &grid, const TableOptions &options, LineSink &sink,
                         RunContext &run);

} // namespace tesselka
