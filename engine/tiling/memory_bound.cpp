#include "engine/tiling/tiling_state.h"

// The tiling's memory, from the list of its arrays (tiling_arrays.h): asked for from the observer
// a portion at a time as the counts become known, so that a picture is refused for what its own
// corners and chords take rather than for the worst case of its size; the least a run counts for
// it before it reads the picture; and that worst case.

namespace tesselka::tiling {

std::uint64_t ArrayBytes(const TilingArray &array, const TilingFigures &f)
{
    const std::uint64_t bytes = array.elementBytes * array.count(f);
    return array.storage == Storage::Large ? LargeBlockBytes(bytes) : bytes;
}

std::uint64_t PortionBytes(Portion portion, const TilingFigures &f)
{
    if (portion == Portion::Pieces && !f.pieces)
        return 0;
    std::uint64_t bytes = 0;
    for (const TilingArray &array : kTilingArrays) {
        if (array.portion == portion)
            bytes += ArrayBytes(array, f);
    }
    return bytes;
}

std::uint64_t BytesAfter(Portion portion, const TilingFigures &f)
{
    std::uint64_t bytes = 0;
    for (int p = static_cast<int>(portion) + 1; p <= static_cast<int>(Portion::Matchings); ++p)
        bytes += PortionBytes(static_cast<Portion>(p), f);
    return bytes;
}

// The portion at the figures known now, asked for before any of its arrays is allocated, on top
// of the ones before (so the run refuses only a picture whose own corners and chords do not fit,
// and with the sum of what they take, within a few percent on pictures of dots, lattices and
// noise, not with the worst case of its size, 1.5 to 4 times that). `later` are the most the
// figures after it may be, so that a refusal can name what would be enough.
void TilingState::Reserve(Portion portion, const TilingFigures &later)
{
    const std::uint64_t more = PortionBytes(portion, m_figures);
    m_observer.Reserve(m_stats.reservedBytes, more,
                       m_stats.reservedBytes + more + BytesAfter(portion, later));
    m_stats.reservedBytes += more;
}

// The most the figures after the chords' counts may be, for nh horizontal and nv vertical
// chords with `crossings` crossings at most: every chord in the threads' lists at once, and the
// groups cut into pieces when they can be large enough.
TilingFigures TilingState::LaterFigures(std::uint64_t nh, std::uint64_t nv,
                                        std::uint64_t crossings) const
{
    TilingFigures later = m_figures;
    later.horizontal = nh;
    later.vertical = nv;
    later.crossings = crossings;
    later.listed = nh + nv;
    later.workers = static_cast<std::uint64_t>(Workers(nh, nv, crossings));
    later.pieces = later.pieces || nh + nv > later.splitFrom;
    return later;
}

// The matchings' figures once the groups are counted: their crossings, the threads, and the
// chords in the threads' lists at once, no more than the `workers` largest groups, one a thread.
void TilingState::CountMatchings(const LargeArray<int> &groupSize,
                                 const LargeArray<std::size_t> &crossingsOf)
{
    const std::uint64_t nh = m_figures.horizontal, nv = m_figures.vertical;
    std::uint64_t crossings = 0;
    for (const std::size_t c : crossingsOf)
        crossings += c;
    const int workers = Workers(nh, nv, crossings);
    std::vector<int> largest(static_cast<std::size_t>(workers), 0);
    for (const int size : groupSize) {
        if (size > largest.front()) {
            std::pop_heap(largest.begin(), largest.end(), std::greater<>());
            largest.back() = size;
            std::push_heap(largest.begin(), largest.end(), std::greater<>());
        }
    }
    std::uint64_t listed = 0;
    for (const int size : largest)
        listed += static_cast<std::uint64_t>(size);
    m_figures.crossings = crossings;
    m_figures.workers = static_cast<std::uint64_t>(workers);
    m_figures.listed = std::min(listed, nh + nv);
}

// The threads the matchings may get.
int TilingState::Workers(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings) const
{
    return std::max(1,
                    m_observer.Workers(static_cast<long long>(nh + nv + crossings) * 4,
                                       std::numeric_limits<int>::max()));
}

// The bytes the vectors hold now, plus `more` held elsewhere, into the peak.
void TilingState::RecordHeld(std::size_t more)
{
    std::size_t held = more + Bytes(m_corners) + Bytes(m_rowStart) + Bytes(m_horizontal)
        + Bytes(m_vertical) + Bytes(m_hChosen) + Bytes(m_vChosen) + Bytes(m_inPieces)
        + Bytes(m_vPieceMatch) + Bytes(m_vNumberInGroup) + Bytes(m_groupAdj) + Bytes(m_columnGuard)
        + Bytes(m_rowGuard);
    m_stats.peakBytes = std::max<std::uint64_t>(m_stats.peakBytes, held);
}

} // namespace tesselka::tiling

namespace tesselka {

using tiling::Portion;
using tiling::TilingFigures;

namespace {

TilingFigures LineFigures(int width, int height)
{
    TilingFigures f;
    f.width = static_cast<std::uint64_t>(width);
    f.height = static_cast<std::uint64_t>(height);
    f.chunkChords = static_cast<std::uint64_t>(std::max(1, ExactTilingOptions{}.chunkChords));
    f.splitFrom = static_cast<std::uint64_t>(std::max(2, ExactTilingOptions{}.splitGroupChords));
    return f;
}

} // namespace

std::uint64_t ExactTilingLeastBytes(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    return tiling::PortionBytes(Portion::Lines, LineFigures(width, height));
}

std::uint64_t ExactTilingBytes(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    // At most one concave corner per inner vertex, and as many chords of each direction as half
    // the corners; at most one crossing per vertex; every chord in the threads' lists at once, on
    // up to 64 threads; the groups cut into pieces on a picture that can have enough chords for
    // one.
    TilingFigures f = LineFigures(width, height);
    f.corners = (f.width - 1) * (f.height - 1);
    f.horizontal = f.vertical = (f.corners + 1) / 2;
    f.crossings = (f.width + 1) * (f.height + 1);
    f.listed = f.horizontal + f.vertical;
    f.workers = 64;
    f.pieces = f.horizontal + f.vertical > f.splitFrom;
    return tiling::PortionBytes(Portion::Lines, f) + tiling::BytesAfter(Portion::Lines, f);
}

} // namespace tesselka
