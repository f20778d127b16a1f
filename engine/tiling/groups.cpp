#include "engine/tiling/tiling_state.h"

#include <cmath>

// The crossing chords fall into groups (the connected parts of the crossing graph), each matched
// on its own and so on any thread. A group far larger than a flat picture has is cut into pieces,
// matched side by side, and König's choice then walks the whole group from their matchings
// together: much faster than rounds over the whole group, for a few tenths of a percent of cells.
// The groups' lists are local to a thread and numbered within the group, so that a matching's
// memory is that of its group, not of the picture. What was measured and what was tried and left
// out is in docs/history.md ("The exact tiling's groups").

namespace tesselka::tiling {

// The groups of crossing chords: both ends of every crossing joined on the caller's threads,
// each group's root its first horizontal chord (a group of two or more chords holds both kinds,
// and the horizontal ones come first). A chord without crossings is drawn (a vertical one once
// the matchings are done). The tables of the groups are faulted in in one sweep.
TilingState::Groups TilingState::JoinGroups()
{
    const std::size_t nh = m_horizontal.size();
    BeginFreshBatch();
    Allocate<ArrayName::HorizontalChosen>(m_hChosen, char{0});
    Allocate<ArrayName::VerticalChosen>(m_vChosen, char{0});
    Allocate<ArrayName::NumberInGroup>(m_vNumberInGroup);
    Groups groups{SharedUnionFind(Count(ArrayName::GroupLinks),
                                  [this](std::int32_t *links, std::size_t n) {
                                      FillOnThreads(links, n, std::int32_t{0});
                                  }),
                  {},
                  {},
                  {}};
    Allocate<ArrayName::CrossingCounts>(groups.crossings, 0);
    Allocate<ArrayName::GroupSizes>(groups.size, 0);
    Allocate<ArrayName::GroupCrossingStarts>(groups.crossingsStart, std::size_t{0});
    EndFreshBatch();
    ForEveryChord(
        m_chordVertices,
        [&](std::size_t h) {
            const long long work = ForCrossingsOfHorizontal(h, [&](int v) {
                groups.links.Unite(static_cast<int>(h), static_cast<int>(nh) + v);
                ++groups.crossings[h];
            });
            if (groups.crossings[h] == 0)
                m_hChosen[h] = 1;
            return work;
        },
        [&](std::size_t v) {
            bool crossed = false;
            const long long work = ForCrossingsOfVertical(v, [&](int) { crossed = true; });
            if (!crossed)
                m_vChosen[v] = 1;
            return work;
        });
    ChordProgress(0.2);
    return groups;
}

// A group of crossing chords far larger than any flat picture has (the one region of a
// picture of scattered dots, with millions of chords) would be listed, matched and chosen in
// on one thread while the others wait, in rounds over all of it. Such a group is cut into
// pieces, its chords by the square of splitPieceSide pixels that their west or north end lies
// in, and only crossings within a piece join chords into groups: the pieces are matched side by
// side on the caller's threads, and König's choice is then taken over the whole group from
// their matchings together (see ChooseAcrossPieces), which keeps the chosen chords apart across
// the pieces' edges too. A piece's matching stops after maxPieceMatchingPhases rounds: its
// first rounds find all but a few dozen of its augmenting paths, each later round a few more at
// the cost of a walk over the whole piece. Returns whether any group was cut; the groups are
// then the pieces, counted at their roots as CountGroups counts the groups.
bool TilingState::SplitHugeGroups(Groups &groups)
{
    const std::size_t nh = m_horizontal.size();
    const auto limit = static_cast<std::size_t>(std::max(2, m_options.splitGroupChords));
    const auto huge
        = [&](std::size_t root) { return static_cast<std::size_t>(groups.size[root]) > limit; };
    m_stats.splitGroups = 0;
    for (std::size_t root = 0; root < nh; ++root)
        m_stats.splitGroups += huge(root) ? 1 : 0;
    if (m_stats.splitGroups == 0)
        return false;
    {
        std::uint64_t crossingsNow = 0;
        for (std::size_t root = 0; root < nh; ++root)
            crossingsNow += static_cast<std::uint64_t>(groups.crossings[root]);
        m_figures.pieces = true;
        Reserve(Portion::Pieces, LaterFigures(nh, m_vertical.size(), crossingsNow));
    }
    std::vector<std::size_t> hugeRoots;
    AllocateRoom<ArrayName::HugeRoots>(hugeRoots);
    for (std::size_t root = 0; root < nh; ++root) {
        if (huge(root))
            hugeRoots.push_back(root);
    }
    // Both written whole by the threads below, in chunks of chords far smaller than a page:
    // their pages are faulted in first, together.
    BeginFreshBatch();
    Allocate<ArrayName::InPieces>(m_inPieces);
    Allocate<ArrayName::PieceMatch>(m_vPieceMatch);
    EndFreshBatch();
    // Every chord links straight to its group's root now (see CountGroups), and every root
    // stays one: each chord is marked by its group's size, and a chord of a group to cut is
    // made a part of its own, so that the pieces are joined anew in the same table. The other
    // groups stay as they are, joined and counted.
    const auto mark = [&](std::size_t node) {
        const auto root = static_cast<std::size_t>(groups.links.Root(static_cast<int>(node)));
        const bool cut = root < nh && huge(root);
        m_inPieces[node] = cut ? 1 : 0;
        if (cut)
            groups.links.Separate(static_cast<int>(node));
    };
    ForEveryChord(
        static_cast<long long>(m_inPieces.size()),
        [&](std::size_t h) {
            mark(h);
            return 1LL;
        },
        [&](std::size_t v) {
            mark(nh + v);
            m_vPieceMatch[v] = -1;
            return 1LL;
        });
    for (const std::size_t root : hugeRoots) {
        groups.size[root] = 0;
        groups.crossingsStart[root] = 0;
    }
    ChordProgress(0.22);
    // The pieces, a square of the picture at a time on the caller's threads: every chord that
    // a piece's chords cross within it starts in the same square (see InPieceAcross), so that
    // only the square's thread reads or writes their links, and they are joined without the
    // locked instructions that every thread joining chords of the one group at once paid for.
    const int squares = ((m_w >> m_pieceShift) + 1) * ((m_h >> m_pieceShift) + 1);
    std::atomic<long long> work{0};
    m_observer.ForChunks(
        squares, std::max(1, m_observer.Workers(m_chordVertices, squares)),
        [&](int square, int) {
            work.fetch_add(JoinPiecesIn(square, groups), std::memory_order_relaxed);
        },
        [](int) {});
    Work(work.load());
    ChordProgress(0.27);
    RecordHeld(Bytes(hugeRoots));
    return true;
}

namespace {

// The first of `chords` whose (major, minor) is at least (a, b): the chords' order, a horizontal
// one's (line, from) and a vertical one's (from, line).
std::size_t FirstAt(const LargeArray<Chord> &chords, int Chord::*major, int Chord::*minor, int a,
                    int b)
{
    const auto before = [&](const Chord &c, std::pair<int, int> at) {
        return std::pair{c.*major, c.*minor} < at;
    };
    const auto it = std::lower_bound(chords.begin(), chords.end(), std::pair{a, b}, before);
    return static_cast<std::size_t>(it - chords.begin());
}

} // namespace

// The pieces of the groups cut into pieces whose chords start in one square of the picture,
// joined within the square and counted at their roots, as CountGroups counts a group: the
// square's own thread alone reads and writes their links. A horizontal chord that crosses a
// chord of another piece is marked for the first round across the pieces. Returns the work.
long long TilingState::JoinPiecesIn(int square, Groups &groups)
{
    const std::size_t nh = m_horizontal.size();
    const int side = 1 << m_pieceShift;
    const int across = (m_w >> m_pieceShift) + 1;
    const int top = square / across * side, left = square % across * side;
    const int first = std::max(1, top), end = std::min(m_h, top + side);
    long long done = 0;
    // Calls f(h) for the square's horizontal chords of groups cut into pieces.
    const auto forHorizontal = [&](auto f) {
        for (int j = first; j < end; ++j) {
            for (std::size_t h = FirstAt(m_horizontal, &Chord::line, &Chord::from, j, left);
                 h < nh && m_horizontal[h].line == j && m_horizontal[h].from < left + side; ++h) {
                if (m_inPieces[h] != 0)
                    f(h);
            }
        }
    };
    forHorizontal([&](std::size_t h) {
        int joined = 0;
        done += ForCrossingsOfHorizontal(h, [&](int v, int i) {
            if (!InPieceAcross(h, i, v)) {
                m_inPieces[h] |= kCrossesPieces; // for the first round across the pieces
                return;
            }
            groups.links.UniteOwned(static_cast<int>(h), static_cast<int>(nh) + v);
            ++joined;
        });
        groups.crossings[h] = joined;
        if (joined == 0)
            m_hChosen[h] = 1; // a piece of its own: unmatched, so reached
    });
    const auto count = [&](int node) {
        const int root = groups.links.RootOwned(node);
        groups.links.LinkToRoot(node, root);
        if (root == node && node >= static_cast<int>(nh)) {
            // A vertical chord of a piece of its own is not reached yet (a part of two or more
            // holds a horizontal chord, numbered before it).
            m_vChosen[static_cast<std::size_t>(node) - nh] = 1;
            return;
        }
        ++groups.size[static_cast<std::size_t>(root)];
        if (node < static_cast<int>(nh))
            groups.crossingsStart[static_cast<std::size_t>(root)]
                += static_cast<std::size_t>(groups.crossings[static_cast<std::size_t>(node)]);
    };
    forHorizontal([&](std::size_t h) { count(static_cast<int>(h)); });
    // The vertical chords by their top row and column, as they are numbered.
    for (int j = first; j < end; ++j) {
        for (std::size_t v = FirstAt(m_vertical, &Chord::from, &Chord::line, j, left);
             v < m_vertical.size() && m_vertical[v].from == j && m_vertical[v].line < left + side;
             ++v) {
            if (m_inPieces[nh + v] != 0)
                count(static_cast<int>(nh + v));
        }
    }
    return done;
}

// The pieces' matchings together are a matching of their whole group (each pairs crossing
// chords), though not its largest, and König's choice is taken from it over the whole group,
// the crossings between the pieces included: the horizontal chords reached by alternating
// paths from the unmatched ones are chosen, and the vertical ones not reached. Since the walk
// takes every crossing of every horizontal chord it reaches, no two chosen chords cross,
// whatever the matching. The walk reaches most of such a group and its paths are hundreds of
// steps long, so it goes in rounds rather than in steps: each piece's own walk from its matching
// is done already (ChooseInGroup), the first round looks at the crossings between the pieces of
// the chords reached so far, and each later one walks on from the chords newly reached across a
// piece's edge, as far as it gets within their pieces, on the caller's threads (WalkRound); the
// vertical chords met across an edge are reached between the rounds (ReachMetAcross), and their
// matches are the next round's start. A path crosses few pieces' edges, so the rounds are few.
// The chords reached in each round, and so the rounds, are the same in any order: within a
// round a piece's chords are claimed only by walks within that piece.
void TilingState::ChooseAcrossPieces()
{
    std::size_t unreached = 0; // the pieces' horizontal chords not reached yet
    std::vector<int> start = FirstRoundStarts(unreached);
    Work(static_cast<long long>(m_horizontal.size()));
    bool first = true; // the chords reached within their pieces: only the crossings between
    std::vector<std::vector<int>> metAcross; // by chunk: vertical chords met across an edge
    std::vector<std::vector<int>> walks;     // by worker: the chords its walk has still to take
    std::vector<long long> chunkWork;
    std::size_t walkBytes = 0; // about the most the rounds' lists held
    const double rounds = 8;   // a round's share of the progress left, about
    std::vector<std::size_t> chunkFirst; // each chunk's first chord in `start`, and its end
    while (!start.empty()) {
        RoundChunks(start, first, chunkFirst);
        const int chunks = static_cast<int>(chunkFirst.size()) - 1;
        metAcross.assign(static_cast<std::size_t>(chunks), {});
        chunkWork.assign(static_cast<std::size_t>(chunks), 0);
        // What a round walks is not known before: a chord's step reads its vertices and the
        // words of the chords it crosses, some 64 pixels of a sweep, and a round may walk as
        // many chords as are left to reach.
        const int workers = std::max(
            1, m_observer.Workers(static_cast<long long>(unreached + start.size()) * 64, chunks));
        walks.resize(std::max(walks.size(), static_cast<std::size_t>(workers)));
        const double from = 1.0 - std::pow(1.0 - 1.0 / rounds, m_stats.splitSteps);
        const double to = 1.0 - std::pow(1.0 - 1.0 / rounds, m_stats.splitSteps + 1);
        m_observer.ForChunks(
            chunks, workers,
            [&](int chunk, int worker) {
                std::vector<int> &walk = walks[static_cast<std::size_t>(worker)];
                const auto at = static_cast<std::size_t>(chunk);
                walk.assign(start.begin() + static_cast<std::ptrdiff_t>(chunkFirst[at]),
                            start.begin() + static_cast<std::ptrdiff_t>(chunkFirst[at + 1]));
                chunkWork[at] = WalkRound(walk, metAcross[at], first);
            },
            [&](int chunk) {
                Work(chunkWork[static_cast<std::size_t>(chunk)]);
                ChordProgress(0.85 + 0.1 * (from + (to - from) * (chunk + 1) / chunks));
            });
        std::size_t listed = Bytes(start);
        for (const std::vector<int> &met : metAcross)
            listed += Bytes(met);
        for (const std::vector<int> &walk : walks)
            listed += Bytes(walk);
        ReachMetAcross(metAcross, start, unreached);
        walkBytes = std::max(walkBytes, listed);
        first = false;
        ++m_stats.splitSteps;
    }
    RecordHeld(walkBytes + Bytes(chunkWork));
}

// The chords whose crossings the first round walks from, by number (in any order the same): the
// reached chords that cross a chord of another piece (marked as the pieces were joined), since it
// looks at those crossings alone: a few percent of the reached chords on pictures of dots, where
// walking all of them on took half of the walk across the pieces. They are found in chunks of
// chords on the threads, counted, then written at their chunk's place, by number. `unreached`
// gets the pieces' horizontal chords not reached yet.
std::vector<int> TilingState::FirstRoundStarts(std::size_t &unreached)
{
    const std::size_t nh = m_horizontal.size();
    std::vector<int> start;
    const int chunks = ChunksOf(nh);
    std::vector<std::size_t> chunkStart, chunkUnreached;
    Allocate<ArrayName::RoundStartChunks>(chunkStart, std::size_t{0});
    Allocate<ArrayName::RoundStartChunks>(chunkUnreached, std::size_t{0});
    const int workers = std::max(1, m_observer.Workers(static_cast<long long>(nh), chunks));
    for (const bool write : {false, true}) {
        m_observer.ForChunks(
            chunks, workers,
            [&](int chunk, int) {
                const std::size_t first = static_cast<std::size_t>(chunk) * ChordsPerChunk();
                const std::size_t end = std::min(nh, first + ChordsPerChunk());
                std::size_t at = chunkStart[static_cast<std::size_t>(chunk)], starts = 0, left = 0;
                for (std::size_t h = first; h < end; ++h) {
                    if (!m_inPieces[h])
                        continue;
                    if (!m_hChosen[h]) {
                        ++left;
                    } else if ((m_inPieces[h] & kCrossesPieces) != 0) {
                        if (write)
                            start[at++] = static_cast<int>(h);
                        ++starts;
                    }
                }
                if (!write) {
                    chunkStart[static_cast<std::size_t>(chunk) + 1] = starts;
                    chunkUnreached[static_cast<std::size_t>(chunk)] = left;
                }
            },
            [](int) {});
        if (!write) {
            for (int chunk = 0; chunk < chunks; ++chunk) {
                chunkStart[static_cast<std::size_t>(chunk) + 1]
                    += chunkStart[static_cast<std::size_t>(chunk)];
                unreached += chunkUnreached[static_cast<std::size_t>(chunk)];
            }
            start.resize(chunkStart.back());
        }
    }
    RecordHeld(Bytes(start) + Bytes(chunkStart) + Bytes(chunkUnreached));
    return start;
}

// A round's chunks: at most 512 chords, of one piece each after the first round (`start` sorted
// by piece for it), so that the pieces' walks, which may take thousands of steps from one chord,
// share out among the threads. chunkFirst gets each chunk's first chord in `start`, then its end.
void TilingState::RoundChunks(std::vector<int> &start, bool first,
                              std::vector<std::size_t> &chunkFirst) const
{
    constexpr std::size_t kPerChunk = 512;
    const auto pieceOf = [&](int h) {
        const Chord &c = m_horizontal[static_cast<std::size_t>(h)];
        return PieceOf(c.from, c.line);
    };
    if (!first) {
        std::sort(start.begin(), start.end(), [&](int a, int b) {
            const long long pa = pieceOf(a), pb = pieceOf(b);
            return pa != pb ? pa < pb : a < b;
        });
    }
    chunkFirst.clear();
    for (std::size_t k = 0; k < start.size(); ++k) {
        if (chunkFirst.empty() || k - chunkFirst.back() >= kPerChunk)
            chunkFirst.push_back(k);
        else if (!first && pieceOf(start[k]) != pieceOf(start[k - 1]))
            chunkFirst.push_back(k);
    }
    chunkFirst.push_back(start.size());
}

// One chunk of a round of König's walk across the pieces: from the horizontal chords in `walk`,
// every crossing looked at; a vertical chord across a piece's edge is noted in `met` once (it is
// reached between the rounds), and one within the piece is reached now, its match walked on
// from (unless this is the first round, whose chords were walked within their pieces already).
// Several threads walk at once, each chord claimed by one of them. Returns the work.
long long TilingState::WalkRound(std::vector<int> &walk, std::vector<int> &met, bool first)
{
    const std::size_t nh = m_horizontal.size();
    long long work = 0;
    while (!walk.empty()) {
        const auto horizontal = static_cast<std::size_t>(walk.back());
        walk.pop_back();
        work += ForCrossingsOfHorizontal(horizontal, [&](int v, int i) {
            const auto vertical = static_cast<std::size_t>(v);
            if (!InPieceAcross(horizontal, i, v)) {
                // Met across an edge once: reached between the rounds.
                std::atomic_ref<char> met1(m_inPieces[nh + vertical]);
                if (met1.load(std::memory_order_relaxed) == 1
                    && met1.exchange(2, std::memory_order_relaxed) == 1)
                    met.push_back(v);
                return;
            }
            if (first)
                return; // walked within its piece already
            std::atomic_ref<char> notReached(m_vChosen[vertical]);
            if (notReached.load(std::memory_order_relaxed) == 0
                || notReached.exchange(0, std::memory_order_relaxed) == 0)
                return;
            const int back = m_vPieceMatch[vertical];
            if (back >= 0
                && std::atomic_ref<char>(m_hChosen[static_cast<std::size_t>(back)])
                        .exchange(1, std::memory_order_relaxed)
                    == 0)
                walk.push_back(back);
        });
    }
    return work;
}

// Between the rounds: the vertical chords met across an edge and not reached within their
// pieces are reached now, and their matches, unreached, become the next round's `start`.
void TilingState::ReachMetAcross(const std::vector<std::vector<int>> &metAcross,
                                 std::vector<int> &start, std::size_t &unreached)
{
    start.clear();
    for (const std::vector<int> &met : metAcross) {
        for (const int v : met) {
            char &notReached = m_vChosen[static_cast<std::size_t>(v)];
            if (notReached == 0)
                continue;
            notReached = 0;
            const int back = m_vPieceMatch[static_cast<std::size_t>(v)];
            if (back >= 0 && m_hChosen[static_cast<std::size_t>(back)] == 0) {
                m_hChosen[static_cast<std::size_t>(back)] = 1;
                start.push_back(back);
                --unreached;
            }
        }
    }
}

// Each group's chords and crossings at its root, counted on the caller's threads in chunks of
// chords. A chunk adds to the counts through a few hundred of its own, one per group it has met
// lately, since neighbouring chords mostly belong to a few dozen groups (the bands across a flat
// picture cross every row): a group of most of the picture's chords is then not counted by all
// threads at once chord by chord. With 16, the threads counting a flat picture's bands waited
// on each other's counts, no faster than one thread.
void TilingState::CountGroups(Groups &groups)
{
    const std::size_t nh = m_horizontal.size(), nodes = nh + m_vertical.size();
    const int chunks = ChunksOf(nodes);
    if (chunks == 0)
        return;
    // A chord's root is a few reads anywhere in the links, each as dear as a few pixels of a
    // sweep: counted as 4 units a chord, the groups of a flat picture were counted on one thread.
    const int workers = std::max(1, m_observer.Workers(static_cast<long long>(nodes) * 32, chunks));
    m_observer.ForChunks(
        chunks, workers,
        [&](int chunk, int) {
            struct Count
            {
                std::size_t root = 0;
                int chords = 0;
                std::size_t crossings = 0;
            };
            std::array<Count, 256> lately{};
            const auto add = [&](Count &c) {
                if (c.chords == 0)
                    return;
                std::atomic_ref<int>(groups.size[c.root])
                    .fetch_add(c.chords, std::memory_order_relaxed);
                std::atomic_ref<std::size_t>(groups.crossingsStart[c.root])
                    .fetch_add(c.crossings, std::memory_order_relaxed);
                c = {};
            };
            const std::size_t first = static_cast<std::size_t>(chunk) * ChordsPerChunk();
            const std::size_t last = std::min(nodes, first + ChordsPerChunk());
            for (std::size_t node = first; node < last; ++node) {
                const auto root
                    = static_cast<std::size_t>(groups.links.Root(static_cast<int>(node)));
                // The next sweep over the groups (cutting them, or listing them) finds the
                // root in one step.
                groups.links.LinkToRoot(static_cast<int>(node), static_cast<int>(root));
                if (root >= nh)
                    continue; // a vertical chord without crossings
                Count &c = lately[root % lately.size()];
                if (c.chords > 0 && c.root != root)
                    add(c);
                c.root = root;
                ++c.chords;
                if (node < nh)
                    c.crossings += static_cast<std::size_t>(groups.crossings[node]);
            }
            for (Count &c : lately)
                add(c);
        },
        [&](int chunk) {
            const std::size_t first = static_cast<std::size_t>(chunk) * ChordsPerChunk();
            Work(static_cast<long long>(std::min(nodes, first + ChordsPerChunk()) - first));
        });
}

// The `size` chords of the group rooted at horizontal chord `root` into w.groupH and w.groupV,
// each kind in the order of a breadth-first walk over the crossings from the root, and the
// group's crossings with its chords numbered within it (horizontal chord k being w.groupH[k]
// and vertical chord k w.groupV[k]) into w.start and w.adj: the matching's lists then hold the
// group's few thousand chords side by side instead of spread over all of the picture's. The
// walk's layers alternate between the kinds (a crossing joins a horizontal and a vertical
// chord), so each list is its own queue: a layer of one kind is walked whole, then the next of
// the other. A horizontal chord's crossings are numbered as it is walked, since every vertical
// chord it crosses has its number by then: one walk along the chords instead of a second one
// after the listing.
void TilingState::ListGroup(Scratch &w, int root, std::size_t size, LargeArray<char> &seen)
{
    const std::size_t nh = m_horizontal.size();
    const bool cut = !m_inPieces.empty() && m_inPieces[static_cast<std::size_t>(root)];
    std::vector<int> &hs = w.groupH, &vs = w.groupV;
    hs.assign(1, root);
    vs.clear();
    hs.reserve(size);
    vs.reserve(size);
    w.start.assign(1, 0);
    w.start.reserve(size + 1);
    int *adj = w.adj;
    seen[static_cast<std::size_t>(root)] = 1;
    std::size_t h = 0, v = 0;
    long long work = 0;
    while (h < hs.size()) {
        for (; h < hs.size(); ++h) {
            const int from = hs[h];
            work += ForCrossingsOfHorizontal(static_cast<std::size_t>(from), [&](int other, int i) {
                if (cut && !InPieceAcross(static_cast<std::size_t>(from), i, other))
                    return;
                const auto vertical = static_cast<std::size_t>(other);
                char &mark = seen[nh + vertical];
                if (!mark) {
                    mark = 1;
                    m_vNumberInGroup[vertical] = static_cast<int>(vs.size());
                    vs.push_back(other);
                }
                *adj++ = m_vNumberInGroup[vertical];
            });
            w.start.push_back(static_cast<int>(adj - w.adj));
            w.Check(w.work + work);
        }
        for (; v < vs.size(); ++v) {
            const int from = vs[v];
            work += ForCrossingsOfVertical(static_cast<std::size_t>(from), [&](int other, int j) {
                if (cut && !InPieceAlong(static_cast<std::size_t>(from), j, other))
                    return;
                char &mark = seen[static_cast<std::size_t>(other)];
                if (!mark) {
                    mark = 1;
                    hs.push_back(other);
                }
            });
            w.Check(w.work + work);
        }
    }
    w.work += work;
}

} // namespace tesselka::tiling
