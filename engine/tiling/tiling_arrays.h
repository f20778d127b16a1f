#pragma once

#include "engine/tiling/chord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The one list of the tiling's arrays: for each, the portion of memory it belongs to, where it
// lives and its element size, and its count from the picture's figures. The stages allocate their
// arrays through it (TilingState::Allocate, which checks the element size when it compiles), and
// the memory the tiling asks for before each portion, the least a run counts for it and the worst
// case of a picture's size are its sums: an array cannot be allocated without being counted, nor
// counted at a size other than the one it is allocated at.

namespace tesselka::tiling {

// What the arrays are sized by. Each figure is the count itself once the stage that learns it is
// done, and before that the most it can be by what is known so far.
struct TilingFigures
{
    std::uint64_t width = 0, height = 0;
    std::uint64_t corners = 0;    // concave corners
    std::uint64_t horizontal = 0; // chords of each direction
    std::uint64_t vertical = 0;
    std::uint64_t crossings = 0;   // crossings within the groups
    std::uint64_t listed = 0;      // chords in the matchings' work lists at once
    std::uint64_t workers = 1;     // threads of the matchings
    std::uint64_t chunkChords = 1; // chords per chunk of the steps over every chord
    std::uint64_t splitFrom = 2;   // the chords of the smallest group cut into pieces, less one
    bool pieces = false;           // whether groups are cut into pieces
};

// The portions, in the order the tiling takes them: what it takes whatever the pixels (the run
// counts it before it reads the picture), then each portion asked for once its figures are known
// (see TilingState::Reserve). Nothing is freed between them.
enum class Portion : std::uint8_t { Lines, Corners, Chords, Pieces, Matchings };

// A LargeArray (in whole huge pages from one huge page up, see LargeBlockBytes), or the heap.
enum class Storage : std::uint8_t { Large, Heap };

enum class ArrayName : std::uint8_t {
    RowStarts,
    BandTables,
    ColumnGuards,
    RowGuards,
    GuardTables,
    Corners,
    Horizontal,
    Vertical,
    HorizontalChosen,
    VerticalChosen,
    NumberInGroup,
    GroupLinks,
    CrossingCounts,
    GroupSizes,
    GroupCrossingStarts,
    ChordChunkWork,
    InPieces,
    PieceMatch,
    HugeRoots,
    RoundStartChunks,
    RoundStarts,
    MetAcross,
    WalkStacks,
    RoundChunks,
    GroupCrossings,
    Seen,
    MatchingChunks,
    WorkLists,
    MatchingScratch,
};

struct TilingArray
{
    ArrayName name;
    Portion portion;
    Storage storage;
    std::uint64_t elementBytes;
    std::uint64_t (*count)(const TilingFigures &);
};

// The most one thread's matching scratch takes beside its lists (TilingState's Scratch, whose
// size is checked against it).
inline constexpr std::uint64_t kScratchBytes = 1024;

namespace figures {

constexpr std::uint64_t Chords(const TilingFigures &f)
{
    return f.horizontal + f.vertical;
}
constexpr std::uint64_t ChunksOf(std::uint64_t chords, const TilingFigures &f)
{
    const std::uint64_t per = f.chunkChords > 0 ? f.chunkChords : 1;
    return (chords + per - 1) / per;
}

} // namespace figures

inline constexpr std::uint64_t kInt = sizeof(int);
inline constexpr std::uint64_t kWide = sizeof(long long);

// In the order of ArrayName.
inline constexpr std::array kTilingArrays = {
    // Lines. The first corner of each vertex row.
    TilingArray{ArrayName::RowStarts, Portion::Lines, Storage::Heap, sizeof(std::size_t),
                [](const TilingFigures &f) { return f.height + 1; }},
    // The sweeps' tables per band of rows, a band holding one row at least: the chords' first
    // of each direction, work and vertices; the cuts' work; the cells'.
    TilingArray{ArrayName::BandTables, Portion::Lines, Storage::Heap, 6 * kWide,
                [](const TilingFigures &f) { return f.height + 1; }},
    // Whether each column and each row has its guard.
    TilingArray{ArrayName::ColumnGuards, Portion::Lines, Storage::Heap, 1,
                [](const TilingFigures &f) { return f.width; }},
    TilingArray{ArrayName::RowGuards, Portion::Lines, Storage::Heap, 1,
                [](const TilingFigures &f) { return f.height; }},
    // Per line, while the guards are met: the next line without one and how many before, the
    // pick and the whole cell, the split, taken.
    TilingArray{ArrayName::GuardTables, Portion::Lines, Storage::Heap, 11 * kInt + 1,
                [](const TilingFigures &f) { return f.width + f.height + 2; }},

    TilingArray{ArrayName::Corners, Portion::Corners, Storage::Large, sizeof(Corner),
                [](const TilingFigures &f) { return f.corners; }},

    TilingArray{ArrayName::Horizontal, Portion::Chords, Storage::Large, sizeof(Chord),
                [](const TilingFigures &f) { return f.horizontal; }},
    TilingArray{ArrayName::Vertical, Portion::Chords, Storage::Large, sizeof(Chord),
                [](const TilingFigures &f) { return f.vertical; }},
    // Chosen (for the vertical ones while König's walk runs: not reached).
    TilingArray{ArrayName::HorizontalChosen, Portion::Chords, Storage::Large, 1,
                [](const TilingFigures &f) { return f.horizontal; }},
    TilingArray{ArrayName::VerticalChosen, Portion::Chords, Storage::Large, 1,
                [](const TilingFigures &f) { return f.vertical; }},
    TilingArray{ArrayName::NumberInGroup, Portion::Chords, Storage::Large, kInt,
                [](const TilingFigures &f) { return f.vertical; }},
    // The groups' union-find, over both kinds.
    TilingArray{ArrayName::GroupLinks, Portion::Chords, Storage::Large, sizeof(std::int32_t),
                figures::Chords},
    // Per horizontal chord: its crossings, its group's size and its crossings' start.
    TilingArray{ArrayName::CrossingCounts, Portion::Chords, Storage::Large, kInt,
                [](const TilingFigures &f) { return f.horizontal; }},
    TilingArray{ArrayName::GroupSizes, Portion::Chords, Storage::Large, kInt,
                [](const TilingFigures &f) { return f.horizontal; }},
    TilingArray{ArrayName::GroupCrossingStarts, Portion::Chords, Storage::Large,
                sizeof(std::size_t), [](const TilingFigures &f) { return f.horizontal; }},
    // The work of each chunk of the steps over every chord.
    TilingArray{ArrayName::ChordChunkWork, Portion::Chords, Storage::Heap, kWide,
                [](const TilingFigures &f) {
                    return figures::ChunksOf(f.horizontal, f) + figures::ChunksOf(f.vertical, f)
                        + 2;
                }},

    // Per chord: in a group cut into pieces, or met across a piece's edge.
    TilingArray{ArrayName::InPieces, Portion::Pieces, Storage::Large, 1, figures::Chords},
    // Each vertical chord's match in its piece's matching.
    TilingArray{ArrayName::PieceMatch, Portion::Pieces, Storage::Large, kInt,
                [](const TilingFigures &f) { return f.vertical; }},
    // The roots of the groups cut into pieces.
    TilingArray{ArrayName::HugeRoots, Portion::Pieces, Storage::Heap, sizeof(std::size_t),
                [](const TilingFigures &f) { return figures::Chords(f) / f.splitFrom + 1; }},
    // Per chunk of horizontal chords, twice: the first round's starts and the chords not
    // reached (one more, for the end).
    TilingArray{ArrayName::RoundStartChunks, Portion::Pieces, Storage::Heap, sizeof(std::size_t),
                [](const TilingFigures &f) { return figures::ChunksOf(f.horizontal, f) + 1; }},
    // The chords a round of König's walk across the pieces starts from.
    TilingArray{ArrayName::RoundStarts, Portion::Pieces, Storage::Heap, kInt,
                [](const TilingFigures &f) { return f.horizontal; }},
    // The vertical chords met across a piece's edge, each once, in vectors that may double.
    TilingArray{ArrayName::MetAcross, Portion::Pieces, Storage::Heap, kInt,
                [](const TilingFigures &f) { return 2 * f.vertical; }},
    // The walks' stacks: a chunk's chords and those it reaches, each reached once, in vectors
    // that may double, on up to 64 threads.
    TilingArray{ArrayName::WalkStacks, Portion::Pieces, Storage::Heap, kInt,
                [](const TilingFigures &f) { return 2 * f.horizontal + 64 * 2 * 512; }},
    // The rounds' chunks of up to 512 chords: first chord, work and the chords met.
    TilingArray{ArrayName::RoundChunks, Portion::Pieces, Storage::Heap,
                kWide + 2 * sizeof(std::vector<int>) + sizeof(std::size_t),
                [](const TilingFigures &f) { return f.horizontal / 512 + 2; }},

    // Each group's crossings, its chords numbered within it: the matchings' lists.
    TilingArray{ArrayName::GroupCrossings, Portion::Matchings, Storage::Large, kInt,
                [](const TilingFigures &f) { return f.crossings; }},
    // Per chord: listed with its group.
    TilingArray{ArrayName::Seen, Portion::Matchings, Storage::Large, 1, figures::Chords},
    // The matchings' chunks of whole groups, of a quarter of a chunk's chords or more: first and
    // end root, most work before it, work done.
    TilingArray{ArrayName::MatchingChunks, Portion::Matchings, Storage::Heap, 2 * kInt + 2 * kWide,
                [](const TilingFigures &f) {
                    const std::uint64_t quarter = f.chunkChords / 4 > 0 ? f.chunkChords / 4 : 1;
                    return figures::Chords(f) / quarter + f.horizontal / 64 + 2;
                }},
    // Per chord of a thread's lists: the group's chords, its crossings' start, match, distance,
    // next crossing, reached, the queue and the two stacks; the vertical chords' counts of
    // neighbours for the greedy start fit in the lists sized by the horizontal ones.
    TilingArray{ArrayName::WorkLists, Portion::Matchings, Storage::Heap, 9 * kInt + 1,
                [](const TilingFigures &f) { return f.listed; }},
    TilingArray{ArrayName::MatchingScratch, Portion::Matchings, Storage::Heap, kScratchBytes,
                [](const TilingFigures &f) { return f.workers; }},
};

constexpr const TilingArray &ArrayOf(ArrayName name)
{
    return kTilingArrays[static_cast<std::size_t>(name)];
}

constexpr bool InOrder()
{
    for (std::size_t k = 0; k < kTilingArrays.size(); ++k) {
        if (static_cast<std::size_t>(kTilingArrays[k].name) != k)
            return false;
    }
    return true;
}
static_assert(InOrder(), "kTilingArrays is in the order of ArrayName");

// What one array takes at the figures, and what a portion's arrays take together (nothing for
// the pieces in a tiling that cuts no group).
std::uint64_t ArrayBytes(const TilingArray &array, const TilingFigures &f);
std::uint64_t PortionBytes(Portion portion, const TilingFigures &f);
// The portions after `portion`, to the last.
std::uint64_t BytesAfter(Portion portion, const TilingFigures &f);

} // namespace tesselka::tiling
