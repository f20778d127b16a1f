#include "engine/tiling/tiling_state.h"

#include <cmath>

// The crossing chords fall into groups (the connected parts of the crossing graph), each matched
// on its own and so on any thread. A group far larger than a flat picture has is cut into pieces,
// matched side by side, and König's choice then walks the whole group from their matchings
// together: much faster than rounds over the whole group, for a few tenths of a percent of cells
// (the figures are in SplitHugeGroups). The groups' lists are local to a thread and numbered
// within the group, so that a matching's memory is that of its group, not of the picture.

namespace tesselka::tiling {

// A group of crossing chords far larger than any flat picture has (the one region of a
// picture of scattered dots, with millions of chords) would be listed, matched and chosen in
// on one thread while the others wait, in rounds over all of it: 14 s of a 15 s run on 10%
// dots over 16 MP, and still not the largest matching after the 40 rounds allowed. Such a
// group is cut into pieces, its chords by the square of splitPieceSide pixels that their west
// or north end lies in, and only crossings within a piece join chords into groups: the pieces
// are matched side by side on the caller's threads, and König's choice is then taken over the
// whole group from their matchings together (see ChooseAcrossPieces), which keeps the chosen
// chords apart across the pieces' edges too. A piece's matching stops after
// maxPieceMatchingPhases rounds: on 16 MP of 1 to 20% dots its first rounds find all but a few
// dozen of its augmenting paths, each later round a few more at the cost of a walk over the
// whole piece (20 to 40 rounds on 3% dots); stopped after 4, the pieces took a third to a half
// of the time and the cells rose by 0.002 to 0.06% (0.15% on 20% dots). Since the greedy start
// matches the nodes of one neighbour first and each node to its least joined free neighbour
// (see BipartiteMatcher::Match), 3 rounds leave fewer cells than 4 did before, and the
// matchings take a third less time (15% dots, on one thread).
// Measured on 16 MP of 1 to 20% dots: the tiling takes 0.5 to 1 s instead of 3 to 15, and
// the cells are within 0.2% of those of the rounds over the whole group (fewer on some).
// Rejected: stopping the rounds at a bound of work (each round still walks the whole group
// on one thread, and so does the listing); choosing in each piece on its own and leaving out
// a chord where two chosen ones meet across an edge (0.8% more cells on 10% dots).
// Returns whether any group was cut; the groups are then the pieces, and groupSize and
// groupAdjStart count them at their roots as CountGroups counts the groups.
bool TilingState::SplitHugeGroups(SharedUnionFind &groups, LargeArray<int> &crossings,
                                  LargeArray<int> &groupSize,
                                  LargeArray<std::size_t> &groupAdjStart)
{
    const std::size_t nh = m_horizontal.size();
    const auto limit = static_cast<std::size_t>(std::max(2, m_options.splitGroupChords));
    const auto huge
        = [&](std::size_t root) { return static_cast<std::size_t>(groupSize[root]) > limit; };
    m_stats.splitGroups = 0;
    for (std::size_t root = 0; root < nh; ++root)
        m_stats.splitGroups += huge(root) ? 1 : 0;
    if (m_stats.splitGroups == 0)
        return false;
    {
        std::uint64_t crossingsNow = 0;
        for (std::size_t root = 0; root < nh; ++root)
            crossingsNow += static_cast<std::uint64_t>(crossings[root]);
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
        const auto root = static_cast<std::size_t>(groups.Root(static_cast<int>(node)));
        const bool cut = root < nh && huge(root);
        m_inPieces[node] = cut ? 1 : 0;
        if (cut)
            groups.Separate(static_cast<int>(node));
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
        groupSize[root] = 0;
        groupAdjStart[root] = 0;
    }
    ChordProgress(0.22);
    // The pieces, a square of the picture at a time on the caller's threads: every chord that
    // a piece's chords cross within it starts in the same square (see InPieceAcross), so that
    // only the square's thread reads or writes their links, and they are joined without the
    // locked instructions that every thread joining chords of the one group at once paid for
    // (about a third of the joining's time on 16 MP of 10% dots). The square's pieces are
    // then counted at their roots, as CountGroups counts a group, by the same thread.
    const int side = 1 << m_pieceShift;
    const int across = (m_w >> m_pieceShift) + 1;
    const int squares = across * ((m_h >> m_pieceShift) + 1);
    // The first of `chords` whose (major, minor) is at least (a, b): the chords' order, a
    // horizontal one's (line, from) and a vertical one's (from, line).
    const auto firstAt
        = [](const LargeArray<Chord> &chords, int Chord::*major, int Chord::*minor, int a, int b) {
              return static_cast<std::size_t>(
                  std::lower_bound(chords.begin(), chords.end(), std::pair{a, b},
                                   [&](const Chord &c, std::pair<int, int> at) {
                                       return c.*major != at.first ? c.*major < at.first
                                                                   : c.*minor < at.second;
                                   })
                  - chords.begin());
          };
    std::atomic<long long> work{0};
    m_observer.ForChunks(
        squares, std::max(1, m_observer.Workers(m_chordVertices, squares)),
        [&](int square, int) {
            const int top = square / across * side, left = square % across * side;
            const int first = std::max(1, top), end = std::min(m_h, top + side);
            long long done = 0;
            // Calls f(h) for the square's horizontal chords of groups cut into pieces.
            const auto forHorizontal = [&](auto f) {
                for (int j = first; j < end; ++j) {
                    for (std::size_t h = firstAt(m_horizontal, &Chord::line, &Chord::from, j, left);
                         h < nh && m_horizontal[h].line == j && m_horizontal[h].from < left + side;
                         ++h) {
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
                    groups.UniteOwned(static_cast<int>(h), static_cast<int>(nh) + v);
                    ++joined;
                });
                crossings[h] = joined;
                if (joined == 0)
                    m_hChosen[h] = 1; // a piece of its own: unmatched, so reached
            });
            const auto count = [&](int node) {
                const int root = groups.RootOwned(node);
                groups.LinkToRoot(node, root);
                if (root == node && node >= static_cast<int>(nh)) {
                    // A vertical chord of a piece of its own is not reached yet (a part of two
                    // or more holds a horizontal chord, numbered before it).
                    m_vChosen[static_cast<std::size_t>(node) - nh] = 1;
                    return;
                }
                ++groupSize[static_cast<std::size_t>(root)];
                if (node < static_cast<int>(nh))
                    groupAdjStart[static_cast<std::size_t>(root)]
                        += static_cast<std::size_t>(crossings[static_cast<std::size_t>(node)]);
            };
            forHorizontal([&](std::size_t h) { count(static_cast<int>(h)); });
            // The vertical chords by their top row and column, as they are numbered.
            for (int j = first; j < end; ++j) {
                for (std::size_t v = firstAt(m_vertical, &Chord::from, &Chord::line, j, left);
                     v < m_vertical.size() && m_vertical[v].from == j
                     && m_vertical[v].line < left + side;
                     ++v) {
                    if (m_inPieces[nh + v] != 0)
                        count(static_cast<int>(nh + v));
                }
            }
            work.fetch_add(done, std::memory_order_relaxed);
        },
        [](int) {});
    Work(work.load());
    ChordProgress(0.27);
    RecordHeld(Bytes(hugeRoots));
    return true;
}

// The pieces' matchings together are a matching of their whole group (each pairs crossing
// chords), though not its largest, and König's choice is taken from it over the whole group,
// the crossings between the pieces included: the horizontal chords reached by alternating
// paths from the unmatched ones are chosen, and the vertical ones not reached. Since the walk
// takes every crossing of every horizontal chord it reaches, no two chosen chords cross,
// whatever the matching. The walk reaches most of such a group (2.1 of the 2.2 million
// horizontal chords of 10% dots over 16 MP), and its paths are hundreds of steps long, so it
// goes in rounds rather than in steps: each piece's own walk from its matching is done already
// (ChooseInGroup), the first round looks at the crossings between the pieces of the chords
// reached so far, and each later one walks on from the chords newly reached across a piece's
// edge, as far as it gets within their pieces, on the caller's threads; the vertical chords met
// across an edge are reached between the rounds, and their matches are the next round's start.
// A path crosses few pieces' edges: 10 to 30 rounds on 16 MP of dots where a walk of one step
// at a time took 100 to 300, each with the threads' start and wait (0.2 to 0.45 s of a 1.2 s
// tiling on 10 to 15% dots). The chords reached in each round, and so the rounds, are the same
// in any order: within a round a piece's chords are claimed only by walks within that piece.
void TilingState::ChooseAcrossPieces()
{
    const std::size_t nh = m_horizontal.size();
    // The chords whose crossings the round walks from, by number (in any order the same). The
    // first round's: the reached chords that cross a chord of another piece (marked as the
    // pieces were joined), since it looks at those crossings alone: 2 to 3% of the reached
    // chords on 16 MP of 10 to 20% dots (11% on 3%, 39% on 1%), where walking all of them on
    // took half of the walk across the pieces. They are found in chunks of chords on the
    // threads, counted, then written at their chunk's place, by number as before.
    std::vector<int> start;
    std::size_t unreached = 0; // the pieces' horizontal chords not reached yet
    {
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
                    std::size_t at = chunkStart[static_cast<std::size_t>(chunk)], starts = 0,
                                left = 0;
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
    }
    Work(static_cast<long long>(nh));
    constexpr std::size_t kPerChunk = 512;
    bool first = true; // the chords reached within their pieces: only the crossings between
    std::vector<std::vector<int>> metAcross; // by chunk: vertical chords met across an edge
    std::vector<std::vector<int>> walks;     // by worker: the chords its walk has still to take
    std::vector<long long> chunkWork;
    std::size_t walkBytes = 0; // about the most the rounds' lists held
    const double rounds = 8;   // a round's share of the progress left, about
    std::vector<std::size_t> chunkFirst; // each chunk's first chord in `start`, and its end
    while (!start.empty()) {
        // The chunks: at most kPerChunk chords, of one piece each after the first round, so
        // that the pieces' walks, which may take thousands of steps from one chord, share out
        // among the threads.
        if (!first)
            std::sort(start.begin(), start.end(), [&](int a, int b) {
            const Chord &ca = m_horizontal[static_cast<std::size_t>(a)];
            const Chord &cb = m_horizontal[static_cast<std::size_t>(b)];
            const long long pa = PieceOf(ca.from, ca.line), pb = PieceOf(cb.from, cb.line);
            return pa != pb ? pa < pb : a < b;
        });
        chunkFirst.clear();
        for (std::size_t k = 0; k < start.size(); ++k) {
            const Chord &c = m_horizontal[static_cast<std::size_t>(start[k])];
            if (chunkFirst.empty() || k - chunkFirst.back() >= kPerChunk)
                chunkFirst.push_back(k);
            else if (!first) {
                const Chord &before = m_horizontal[static_cast<std::size_t>(start[k - 1])];
                if (PieceOf(c.from, c.line) != PieceOf(before.from, before.line))
                    chunkFirst.push_back(k);
            }
        }
        const int chunks = static_cast<int>(chunkFirst.size());
        chunkFirst.push_back(start.size());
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
                walk.assign(start.begin()
                                + static_cast<std::ptrdiff_t>(
                                    chunkFirst[static_cast<std::size_t>(chunk)]),
                            start.begin()
                                + static_cast<std::ptrdiff_t>(
                                    chunkFirst[static_cast<std::size_t>(chunk) + 1]));
                std::vector<int> &met = metAcross[static_cast<std::size_t>(chunk)];
                long long work = 0;
                while (!walk.empty()) {
                    const int h = walk.back();
                    walk.pop_back();
                    const auto horizontal = static_cast<std::size_t>(h);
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
                chunkWork[static_cast<std::size_t>(chunk)] = work;
            },
            [&](int chunk) {
                Work(chunkWork[static_cast<std::size_t>(chunk)]);
                ChordProgress(0.85 + 0.1 * (from + (to - from) * (chunk + 1) / chunks));
            });
        // The vertical chords met across an edge and not reached within their pieces are
        // reached now, and their matches start the next round.
        std::size_t listed = Bytes(start);
        start.clear();
        for (const std::vector<int> &met : metAcross) {
            listed += Bytes(met);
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
        for (const std::vector<int> &walk : walks)
            listed += Bytes(walk);
        walkBytes = std::max(walkBytes, listed);
        first = false;
        ++m_stats.splitSteps;
    }
    RecordHeld(walkBytes + Bytes(chunkWork));
}

// Each group's chords and crossings at its root, counted on the caller's threads in chunks of
// chords. A chunk adds to the counts through a few of its own, one per group it has met
// lately, since neighbouring chords mostly belong to a few groups: a group of most of the
// picture's chords is then not counted by all threads at once chord by chord.
void TilingState::CountGroups(SharedUnionFind &groups, const LargeArray<int> &crossings,
                              LargeArray<int> &size, LargeArray<std::size_t> &ofCrossings)
{
    const std::size_t nh = m_horizontal.size(), nodes = nh + m_vertical.size();
    const int chunks = ChunksOf(nodes);
    if (chunks == 0)
        return;
    const int workers = std::max(1, m_observer.Workers(static_cast<long long>(nodes) * 4, chunks));
    m_observer.ForChunks(
        chunks, workers,
        [&](int chunk, int) {
            struct Count
            {
                std::size_t root = 0;
                int chords = 0;
                std::size_t crossings = 0;
            };
            std::array<Count, 16> lately{};
            const auto add = [&](Count &c) {
                if (c.chords == 0)
                    return;
                std::atomic_ref<int>(size[c.root]).fetch_add(c.chords, std::memory_order_relaxed);
                std::atomic_ref<std::size_t>(ofCrossings[c.root])
                    .fetch_add(c.crossings, std::memory_order_relaxed);
                c = {};
            };
            const std::size_t first = static_cast<std::size_t>(chunk) * ChordsPerChunk();
            const std::size_t last = std::min(nodes, first + ChordsPerChunk());
            for (std::size_t node = first; node < last; ++node) {
                const auto root = static_cast<std::size_t>(groups.Root(static_cast<int>(node)));
                // The next sweep over the groups (cutting them, or listing them) finds the
                // root in one step.
                groups.LinkToRoot(static_cast<int>(node), static_cast<int>(root));
                if (root >= nh)
                    continue; // a vertical chord without crossings
                Count &c = lately[root % lately.size()];
                if (c.chords > 0 && c.root != root)
                    add(c);
                c.root = root;
                ++c.chords;
                if (node < nh)
                    c.crossings += static_cast<std::size_t>(crossings[node]);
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
// after the listing (a fifth of a piece's time on 16 MP of dots).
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
