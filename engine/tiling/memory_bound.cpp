#include "engine/tiling/tiling_state.h"

// The tiling's memory: asked for from the observer in portions as the counts become known, so that
// a picture is refused for what its own corners and chords take rather than for the worst case of
// its size; and the worst case itself (ExactTilingBytes), which a run counts before it reads the
// picture. Each formula names the arrays it counts.

namespace tesselka::tiling {

std::uint64_t SplitBytes(std::uint64_t nh, std::uint64_t nv)
{
    constexpr std::uint64_t kInt = sizeof(int);
    // The walks' stacks: a chunk's chords and those it reaches, each reached once, in vectors
    // that may double, on up to 64 threads.
    constexpr std::uint64_t kChunkStacks = 64 * 2 * 512 * kInt;
    return LargeBlockBytes(nh + nv) + LargeBlockBytes(nv * kInt) + nh * kInt + 2 * nv * kInt
        + 2 * nh * kInt + kChunkStacks
        + (nh / 512 + 2) * (sizeof(long long) + 2 * sizeof(std::vector<int>) + sizeof(std::size_t));
}

// The memory of the tiling in three portions, each asked for before it is allocated, with
// what is known by then: so the run refuses only a picture whose own corners and chords do
// not fit, and with the sum of what they take (within a few percent on pictures of dots,
// lattices and noise), not with the worst case of its size, which is 1.5 to 4 times that.
// Nothing is freed between the portions, so what it holds is what it has asked for so far.
// `later` is the most the portions after this one may take, as far as the counts so far
// tell, so that a refusal can name what would be enough.
void TilingState::Reserve(std::uint64_t more, std::uint64_t later)
{
    if (m_stats.reservedBytes == 0)
        m_stats.reservedBytes = Bytes(m_rowStart);
    m_observer.Reserve(m_stats.reservedBytes, more, m_stats.reservedBytes + more + later);
    m_stats.reservedBytes += more;
}

// The most the chords' portions may take for nh horizontal and nv vertical chords with
// `crossings` crossings at most: cutting the groups, when they can be large enough, and the
// matchings with every chord in a thread's lists.
std::uint64_t TilingState::LaterChordBytes(std::uint64_t nh, std::uint64_t nv,
                                           std::uint64_t crossings) const
{
    const bool split
        = nh + nv > static_cast<std::uint64_t>(std::max(2, m_options.splitGroupChords));
    return (split ? SplitBytes(nh, nv) : 0) + MatchingBytes(nh, nv, crossings, nh + nv);
}

// The corners, and the bands' tables of the chords' sweeps.
std::uint64_t TilingState::CornerBytes(std::size_t corners, int bands)
{
    return LargeBlockBytes(corners * sizeof(Corner))
        + 4 * (static_cast<std::uint64_t>(bands) + 1) * sizeof(long long);
}

// The chords, and the tables over all chords that ChooseChords takes before it counts the
// groups: chosen, the vertical ones' numbers in their groups, the groups' links, each
// horizontal chord's crossings, its group's size and its crossings' start, and the chunks'
// work of the sweeps over the chords.
std::uint64_t TilingState::ChordBytes(std::size_t nh, std::size_t nv) const
{
    constexpr std::uint64_t kInt = sizeof(int);
    return LargeBlockBytes(nh * sizeof(Chord)) + LargeBlockBytes(nv * sizeof(Chord))
        + LargeBlockBytes(nh) + LargeBlockBytes(nv) + LargeBlockBytes(nv * kInt)
        + LargeBlockBytes((nh + nv) * kInt) + 2 * LargeBlockBytes(nh * kInt)
        + LargeBlockBytes(nh * sizeof(std::size_t))
        + (static_cast<std::uint64_t>(ChunksOf(nh) + ChunksOf(nv)) + 2) * sizeof(long long);
}

// What the matchings take once the groups are counted: each group's crossings, seen, the
// chunks' tables, and each thread's work lists, as long as the largest group it may get
// (no more together than the largest groups, one a thread).
std::uint64_t TilingState::MatchingBytes(const LargeArray<int> &groupSize,
                                         const LargeArray<std::size_t> &crossingsOf) const
{
    const std::uint64_t nh = m_horizontal.size(), nv = m_vertical.size();
    std::uint64_t crossings = 0;
    for (const std::size_t c : crossingsOf)
        crossings += c;
    // The `workers` largest groups.
    std::vector<int> largest(static_cast<std::size_t>(Workers(nh, nv, crossings)), 0);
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
    return MatchingBytes(nh, nv, crossings, std::min(listed, nh + nv));
}

// The threads the matchings may get.
int TilingState::Workers(std::uint64_t nh, std::uint64_t nv, std::uint64_t crossings) const
{
    return std::max(1,
                    m_observer.Workers(static_cast<long long>(nh + nv + crossings) * 4,
                                       std::numeric_limits<int>::max()));
}

// The same for `listed` chords in the threads' lists at once.
std::uint64_t TilingState::MatchingBytes(std::uint64_t nh, std::uint64_t nv,
                                         std::uint64_t crossings, std::uint64_t listed) const
{
    constexpr std::uint64_t kInt = sizeof(int);
    const int workers = Workers(nh, nv, crossings);
    // Per chord of a thread's lists: the group's chords, its crossings' start, match,
    // distance, next crossing, reached, the queue and the two stacks; the vertical chords'
    // counts of neighbours for the greedy start fit in the lists sized by the horizontal ones.
    constexpr std::uint64_t kListed = 9 * kInt + 1;
    const std::uint64_t chunks
        = (nh + nv) / std::max<std::size_t>(1, ChordsPerChunk() / 4) + nh / 64 + 2;
    std::uint64_t bytes = LargeBlockBytes(crossings * kInt) + LargeBlockBytes(nh + nv)
        + chunks * (kInt + sizeof(long long)) + listed * kListed
        + static_cast<std::uint64_t>(workers) * sizeof(Scratch);
    return bytes;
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

using tiling::Chord;
using tiling::Corner;
using tiling::SplitBytes;

std::uint64_t ExactTilingLeastBytes(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // Per vertex row: its first corner and the bands' tables; per line, the guards' tables.
    return (h + 1) * (sizeof(std::size_t) + 6 * sizeof(long long))
        + (w + h + 2) * (2 * sizeof(int) + sizeof(int) * 3 + 3 * sizeof(int) + 2 + 3 * sizeof(int));
}

std::uint64_t ExactTilingBytes(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // At most one concave corner per inner vertex, and as many chords of each direction as half
    // the corners; the crossings are at most one per vertex.
    const std::uint64_t corners = (w - 1) * (h - 1);
    const std::uint64_t half = (corners + 1) / 2;
    const std::uint64_t vertices = (w + 1) * (h + 1);
    constexpr std::uint64_t kInt = sizeof(int), kIndex = sizeof(std::size_t);
    // Per horizontal chord: its crossings' count, chosen, its group's root, size and crossings'
    // start, the start of a chunk of groups, seen, and in a thread's work lists (each as long as
    // the largest group the thread has had, which no other thread has had): the group's lists of
    // both kinds, its crossings' start, match, distance, next crossing, reached, the queue and
    // the two stacks.
    constexpr std::uint64_t kPerHorizontal
        = kInt + 1 + 2 * kInt + kIndex + kInt + 1 + 2 * kInt + kInt + 3 * kInt + 1 + 3 * kInt;
    // Per vertical chord: chosen, its number in its group, its group's root, seen, and in a
    // thread's work lists the group's lists of both kinds, match and reached.
    constexpr std::uint64_t kPerVertical = 1 + kInt + kInt + 1 + 2 * kInt + kInt + 1;
    // The chunks' work and first roots, for chunks of a few thousand chords.
    const std::uint64_t chunks = 2 * (half / 2048 + 4) * (2 * sizeof(long long) + kInt);
    // Per vertex row: its first corner and the bands' tables; per line, the guards' tables.
    const std::uint64_t lines = (h + 1) * (kIndex + 6 * sizeof(long long))
        + (w + h + 2) * (2 * kInt + sizeof(int) * 3 + 3 * kInt + 2 + 3 * kInt);
    // The large arrays in whole huge pages (see LargeArray): the corners, the chords, each
    // crossing in its group's list, and each vertical chord's number in its group.
    const std::uint64_t large = LargeBlockBytes(corners * sizeof(Corner))
        + 2 * LargeBlockBytes(half * sizeof(Chord)) + LargeBlockBytes(vertices * kInt)
        + LargeBlockBytes(half * kInt);
    // The tables of the portions the tiling asks for (see TilingState::Reserve).
    constexpr std::uint64_t kPortions = 4096;
    // Groups cut into pieces, on a picture that can have enough chords for one.
    const auto splitFrom = static_cast<std::uint64_t>(ExactTilingOptions{}.splitGroupChords);
    const std::uint64_t split = 2 * half > splitFrom ? SplitBytes(half, half) : 0;
    // What the tables over all chords take beyond their elements in whole huge pages: chosen,
    // the groups' links, each horizontal chord's crossings, its group's size and its crossings'
    // start, and seen.
    const auto rounding = [](std::uint64_t bytes) { return LargeBlockBytes(bytes) - bytes; };
    const std::uint64_t pages = 2 * rounding(half) + rounding(2 * half * kInt)
        + 2 * rounding(half * kInt) + rounding(half * kIndex) + rounding(2 * half);
    return large + half * (kPerHorizontal + kPerVertical) + chunks + lines
        + 2 * (kPerHorizontal + kPerVertical) + kPortions + split + pages;
}

} // namespace tesselka
