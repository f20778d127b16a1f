#include "engine/tiling/exact_tiling.h"

#include "engine/tiling/tiling_state.h"

// The tiling as a pipeline of stages over one TilingState, each stage in a file of its own under
// engine/tiling/: corners, chords and their crossings, groups, the choice of chords, cuts, cells,
// guards. The stages share the span planes as scratch space (cut bits, chords' marks, cells'
// sizes) so that the tiling needs little memory beside the picture's own.

namespace tesselka {

namespace tiling {

ExactTilingStats TilingState::Run()
{
    m_chordLine = m_h - 2;
    FindCorners();
    FindChords();
    ChooseChords();
    DrawCuts();
    ReleaseChords();
    m_observer.Line(m_h - 1 + m_chordLines, m_lastLine);
    WriteCells();
    if (m_options.guards) {
        MeetColumnGuards();
        MeetRowGuards();
    }
    m_stats.cells = m_cells;
    m_observer.Line(m_lastLine, m_lastLine);
    return m_stats;
}

} // namespace tiling

ExactTilingStats TileExactly(const std::int32_t *color, int width, int height,
                             std::int32_t *colSpan, std::int32_t *rowSpan, TilingObserver &observer,
                             const ExactTilingOptions &options)
{
    if (width < 1 || height < 1)
        return {};
    return tiling::TilingState(color, width, height, colSpan, rowSpan, observer, options).Run();
}

} // namespace tesselka
