#include "engine/tiling/tiling_state.h"

// The choice of chords: per group, a maximum matching and König's choice from it (see
// engine/tiling/bipartite_matching.h), the largest set of chords of which no two cross, which is
// what makes the partition minimal. The groups run in chunks on the observer's threads; a chunk's
// yields depend on its work alone, so that the progress and the yields are the same on any
// number of threads, and a stop reaches the workers at their next checkpoint.

namespace tesselka::tiling {

// The chords to draw: per group of crossing chords (a connected part of the crossing graph),
// the largest set of which no two cross. The groups are found and counted (groups.cpp), the huge
// ones cut into pieces, and their matchings run in chunks of whole groups on the caller's
// threads, each thread with work lists of its own; each group's chords are listed from its root
// by a walk over the crossings, in the order of a walk over all of them one after another, so the
// groups come out as they would on one thread.
void TilingState::ChooseChords()
{
    Groups groups = JoinGroups();
    CountGroups(groups);
    SplitHugeGroups(groups); // its pieces counted as groups
    CountMatchings(groups.size, groups.crossingsStart);
    Reserve(Portion::Matchings, m_figures);
    ChordProgress(0.3);
    const MatchingChunks chunks = PlanMatchings(groups);
    std::size_t held = MatchGroups(groups, chunks);
    if (!m_inPieces.empty())
        ChooseAcrossPieces();
    DrawVerticalsLeft(groups);
    held += Bytes(groups.crossings) + groups.links.Bytes() + Bytes(groups.size)
        + Bytes(groups.crossingsStart) + Bytes(chunks.chunks);
    RecordHeld(held);
}

// Turns each group's count of crossings into the start of its part of m_groupAdj, by their
// roots' order: the matchings' lists, written by the threads side by side and never grown. The
// same walk over the roots makes the chunks of whole groups, each closed once it holds a
// quarter of ChordsPerChunk() chords: a group's matching takes many rounds over its chords, and a
// chunk of two large groups would be the last one to finish. The chunks then go out largest
// first, by the most work their matchings may take, so that the largest groups (the diagonal
// bands of a flat picture, thousands of chords each) are matched while the threads take the small
// ones beside them rather than after them. None of this depends on the threads, and the groups
// are matched alike in any order.
TilingState::MatchingChunks TilingState::PlanMatchings(Groups &groups) const
{
    const std::size_t nh = m_horizontal.size();
    const std::size_t chunkChords = std::max<std::size_t>(1, ChordsPerChunk() / 4);
    MatchingChunks plan;
    std::size_t allCrossings = 0;
    for (std::size_t root = 0, held = chunkChords; root < nh; ++root) {
        const std::size_t crossingsHere = groups.crossingsStart[root];
        groups.crossingsStart[root] = allCrossings;
        allCrossings += crossingsHere;
        const int size = groups.size[root];
        if (size < 2)
            continue;
        if (held >= chunkChords) {
            if (!plan.chunks.empty())
                plan.chunks.back().end = static_cast<int>(root);
            plan.chunks.push_back({static_cast<int>(root), static_cast<int>(nh), 0});
            held = 0;
        }
        held += static_cast<std::size_t>(size);
        const bool piece = !m_inPieces.empty() && m_inPieces[root];
        plan.chunks.back().before += MostMatchingWork(size, crossingsHere, piece);
    }
    plan.crossings = allCrossings;
    // Largest first, ties in the roots' order; then each chunk's most work becomes the sum of
    // those before it.
    std::stable_sort(
        plan.chunks.begin(), plan.chunks.end(),
        [](const MatchingChunk &a, const MatchingChunk &b) { return a.before > b.before; });
    for (MatchingChunk &chunk : plan.chunks) {
        const long long most = chunk.before;
        chunk.before = plan.mostWork;
        plan.mostWork += most;
    }
    return plan;
}

// The groups of each chunk matched and chosen in, on the caller's threads. A chunk's yields
// are a function of its work alone: its worker publishes its work at its checkpoints, and the
// run's thread makes them into yields and progress in the order of the chunks (see
// ReportQuanta). Returns the bytes it held beside the groups.
std::size_t TilingState::MatchGroups(const Groups &groups, const MatchingChunks &plan)
{
    const std::size_t nh = m_horizontal.size(), nv = m_vertical.size();
    const int chunks = static_cast<int>(plan.chunks.size());
    m_matchingPlan = &plan;
    BeginFreshBatch();
    Allocate<ArrayName::GroupCrossings>(m_groupAdj); // plan.crossings, as CountMatchings counted
    LargeArray<char> seen;
    Allocate<ArrayName::Seen>(seen, char{0});
    EndFreshBatch();
    const long long units = static_cast<long long>(nh + nv + plan.crossings) * 4;
    const int workers = chunks == 0 ? 1 : std::max(1, m_observer.Workers(units, chunks));
    std::vector<Scratch> scratch(static_cast<std::size_t>(workers));
    // Each chunk's work so far, published by the thread doing it at its checkpoints.
    std::vector<std::atomic<long long>> chunkWork(static_cast<std::size_t>(chunks));
    m_chunkWork = chunkWork.data();
    m_reporting = {0, 0, chunks};
    m_stopChunks.store(false);
    // A yield that throws (a stop) first tells the workers to stop at their next checkpoint,
    // so that the pool, which waits for them, ends promptly.
    const auto stopOnThrow = [this](auto &&step) {
        try {
            step();
        } catch (...) {
            m_stopChunks.store(true);
            throw;
        }
    };
    if (chunks > 0) {
        m_observer.ForChunks(
            chunks, workers,
            [&](int chunk, int worker) {
                Scratch &w = scratch[static_cast<std::size_t>(worker)];
                w.state = this;
                w.work = 0;
                w.chunk = chunk;
                w.nextCheck = MatchingMeter::kCheckUnits;
                ChooseInChunk(w, groups, plan.chunks[static_cast<std::size_t>(chunk)], seen);
                chunkWork[static_cast<std::size_t>(chunk)].store(w.work);
            },
            [&](int chunk) {
                stopOnThrow([&] {
                    const long long done = chunkWork[static_cast<std::size_t>(chunk)].load();
                    ReportQuanta(chunk, done);
                    Work(done - m_reporting.quanta * kQuantum);
                    m_reporting = {chunk + 1, 0, chunks};
                    MatchingProgress(chunk + 1, 0);
                });
            },
            [&] {
                stopOnThrow([&] {
                    ReportQuanta(m_reporting.chunk,
                                 chunkWork[static_cast<std::size_t>(m_reporting.chunk)].load());
                });
            });
    }
    m_chunkWork = nullptr;
    m_matchingPlan = nullptr;
    std::size_t held = Bytes(seen) + Bytes(chunkWork);
    for (const Scratch &w : scratch) {
        held += Bytes(w.groupH) + Bytes(w.groupV) + Bytes(w.start) + w.matcher.Bytes();
        m_stats.matchingStopped = m_stats.matchingStopped || w.stopped;
    }
    return held;
}

// The groups of a chunk, listed, matched and chosen in on w's lists; each group's work added to
// w.work.
void TilingState::ChooseInChunk(Scratch &w, const Groups &groups, const MatchingChunk &chunk,
                                LargeArray<char> &seen)
{
    for (auto root = static_cast<std::size_t>(chunk.first);
         root < static_cast<std::size_t>(chunk.end); ++root) {
        const int size = groups.size[root];
        if (size < 2)
            continue;
        if (size == 2 && (m_inPieces.empty() || !m_inPieces[root])) {
            w.work += ChooseInPair(root);
            w.Check(w.work);
            continue;
        }
        w.adj = m_groupAdj.data() + groups.crossingsStart[root];
        ListGroup(w, static_cast<int>(root), static_cast<std::size_t>(size), seen);
        ChooseInGroup(w);
        // Its vertical chords are drawn while they are at hand, unless groups were cut into
        // pieces, whose walks read the marks of every chord.
        if (m_inPieces.empty()) {
            for (const int v : w.groupV)
                w.work += DrawVertical(static_cast<std::size_t>(v));
        }
    }
}

// The vertical chords not drawn with their groups: those without crossings, and all of them in
// a picture with groups cut into pieces.
void TilingState::DrawVerticalsLeft(Groups &groups)
{
    const std::size_t nh = m_horizontal.size();
    ForChords(
        m_chordVertices / 2, 0, m_vertical.size(), [](std::size_t) { return 0LL; },
        [&](std::size_t v) {
            const int node = static_cast<int>(nh + v);
            return !m_inPieces.empty() || groups.links.Root(node) == node ? DrawVertical(v) : 0LL;
        });
}

// Makes the quanta that `chunk`, now at `done` units, has reached and not yet made.
void TilingState::ReportQuanta(int chunk, long long done)
{
    if (chunk != m_reporting.chunk)
        return;
    const int before = m_reporting.quanta;
    while ((m_reporting.quanta + 1) * kQuantum <= done) {
        ++m_reporting.quanta;
        Work(kQuantum);
    }
    if (m_reporting.quanta != before)
        MatchingProgress(chunk, static_cast<long long>(m_reporting.quanta) * kQuantum);
}

// The most work a group's matching may take: the rounds it may have, each a walk over its
// chords and crossings and back, and its listing, its greedy start and König's walk.
long long TilingState::MostMatchingWork(int chords, std::size_t crossings, bool piece) const
{
    const int rounds = piece ? std::min(m_options.maxMatchingPhases, m_options.maxPieceMatchingPhases)
                             : m_options.maxMatchingPhases;
    return (2LL * std::max(0, rounds) + 4) * (chords + static_cast<long long>(crossings));
}

// Moves the progress through the matchings to chunk `chunk` with `done` units of its work
// done, as a share of the most they may take: a function of the chunks' work alone, so the
// same on any number of threads.
void TilingState::MatchingProgress(int chunk, long long done)
{
    const MatchingChunks &plan = *m_matchingPlan;
    const long long all = plan.mostWork;
    if (all == 0)
        return;
    const auto at = static_cast<std::size_t>(chunk);
    const int chunks = m_reporting.chunks;
    const long long before = chunk < chunks ? plan.chunks[at].before : all;
    const long long most
        = chunk < chunks ? (chunk + 1 < chunks ? plan.chunks[at + 1].before : all) - before : 0;
    const double share = static_cast<double>(before + std::min(done, most)) / static_cast<double>(all);
    ChordProgress(0.3 + 0.55 * share);
}

// Called every MatchingMeter::kCheckUnits of a chunk's work, at `done` units: a look at the
// stop flag and the quanta.
void TilingState::Checkpoint(Scratch &w, long long done)
{
    if (std::this_thread::get_id() == m_owner) {
        ReportQuanta(w.chunk, done);
        return;
    }
    if (m_stopChunks.load(std::memory_order_relaxed))
        throw ChunksStopped{};
    m_chunkWork[static_cast<std::size_t>(w.chunk)].store(done, std::memory_order_relaxed);
}

// A group of one horizontal chord and the one vertical chord it crosses, the most common group
// of all on lattices (4 million of them on 16 MP of a dot every second pixel), chosen without
// listing and matching it: its matching pairs the two, so that König's choice reaches neither
// and draws the vertical one, as the matcher does. Returns the work.
long long TilingState::ChooseInPair(std::size_t h)
{
    int crossed = -1;
    long long work = ForCrossingsOfHorizontal(h, [&](int v) { crossed = v; });
    m_hChosen[h] = 0;
    const auto v = static_cast<std::size_t>(crossed);
    m_vChosen[v] = 1;
    if (m_inPieces.empty())
        work += DrawVertical(v);
    return work;
}

// The group's largest set of chords of which no two cross, by König's choice from its
// matching. A piece of a group cut into pieces also leaves its matching for the choice
// across the pieces (see ChooseAcrossPieces).
void TilingState::ChooseInGroup(Scratch &w)
{
    const BipartiteGraph graph = w.Graph();
    const std::size_t sh = w.groupH.size(), sv = w.groupV.size();
    const bool piece = !m_inPieces.empty() && m_inPieces[static_cast<std::size_t>(w.groupH[0])];
    // A piece's matching is cut short by design (see ExactTilingOptions): not a stop.
    if (piece) {
        w.matcher.Match(graph,
                        std::min(m_options.maxMatchingPhases, m_options.maxPieceMatchingPhases), w);
    } else if (!w.matcher.Match(graph, m_options.maxMatchingPhases, w)) {
        w.stopped = true;
    }
    if (piece) {
        for (std::size_t v = 0; v < sv; ++v) {
            const int h = w.matcher.RightMatch()[v];
            m_vPieceMatch[static_cast<std::size_t>(w.groupV[v])]
                = h < 0 ? -1 : w.groupH[static_cast<std::size_t>(h)];
        }
        w.work += static_cast<long long>(sv);
    }
    w.matcher.ChooseIndependent(graph, w);
    for (std::size_t h = 0; h < sh; ++h)
        m_hChosen[static_cast<std::size_t>(w.groupH[h])]
            = w.matcher.LeftChosen(static_cast<int>(h)) ? 1 : 0;
    for (std::size_t v = 0; v < sv; ++v)
        m_vChosen[static_cast<std::size_t>(w.groupV[v])]
            = w.matcher.RightChosen(static_cast<int>(v)) ? 1 : 0;
}

} // namespace tesselka::tiling
