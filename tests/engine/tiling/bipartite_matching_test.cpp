#include "engine/tiling/bipartite_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace tesselka {
namespace {

// A graph with its own lists, and the brute-force answers the matcher must agree with.
struct Graph
{
    int left = 0, right = 0;
    std::vector<int> start{0}, adjacency;

    BipartiteGraph View() const { return {left, right, start.data(), adjacency.data()}; }
    bool Joined(int l, int r) const
    {
        return std::find(adjacency.begin() + start[static_cast<std::size_t>(l)],
                         adjacency.begin() + start[static_cast<std::size_t>(l) + 1], r)
            != adjacency.begin() + start[static_cast<std::size_t>(l) + 1];
    }
};

// Each edge of left x right present with probability `density`, the lists in random order.
Graph RandomGraph(std::mt19937 &random, int left, int right, double density)
{
    Graph g{left, right, {0}, {}};
    std::bernoulli_distribution edge(density);
    for (int l = 0; l < left; ++l) {
        std::vector<int> out;
        for (int r = 0; r < right; ++r) {
            if (edge(random))
                out.push_back(r);
        }
        std::shuffle(out.begin(), out.end(), random);
        g.adjacency.insert(g.adjacency.end(), out.begin(), out.end());
        g.start.push_back(static_cast<int>(g.adjacency.size()));
    }
    return g;
}

// The largest matching, trying every right node (or none) for each left node in turn.
int BruteForceMatching(const Graph &g, int l = 0, std::uint32_t used = 0)
{
    if (l == g.left)
        return 0;
    int best = BruteForceMatching(g, l + 1, used);
    for (int r = 0; r < g.right; ++r) {
        if ((used >> r & 1u) == 0 && g.Joined(l, r))
            best = std::max(best, 1 + BruteForceMatching(g, l + 1, used | 1u << r));
    }
    return best;
}

// The largest set of nodes of which no two are joined, over every subset of left nodes with the
// right nodes none of them is joined to.
int BruteForceIndependent(const Graph &g)
{
    int best = 0;
    for (std::uint32_t lefts = 0; lefts < (1u << g.left); ++lefts) {
        std::uint32_t blocked = 0;
        for (int l = 0; l < g.left; ++l) {
            if ((lefts >> l & 1u) == 0)
                continue;
            for (int e = g.start[static_cast<std::size_t>(l)];
                 e < g.start[static_cast<std::size_t>(l) + 1]; ++e)
                blocked |= 1u << g.adjacency[static_cast<std::size_t>(e)];
        }
        best = std::max(best, std::popcount(lefts) + g.right - std::popcount(blocked));
    }
    return best;
}

// Checks that the matcher's matching pairs joined nodes, each at most once, the two sides
// agreeing; returns its size.
int CheckedMatchingSize(const Graph &g, const BipartiteMatcher &m)
{
    int size = 0;
    for (int l = 0; l < g.left; ++l) {
        const int r = m.LeftMatch()[static_cast<std::size_t>(l)];
        if (r < 0)
            continue;
        EXPECT_TRUE(g.Joined(l, r)) << "left " << l << " matched to right " << r;
        EXPECT_EQ(m.RightMatch()[static_cast<std::size_t>(r)], l);
        ++size;
    }
    for (int r = 0; r < g.right; ++r) {
        const int l = m.RightMatch()[static_cast<std::size_t>(r)];
        if (l >= 0) {
            EXPECT_EQ(m.LeftMatch()[static_cast<std::size_t>(l)], r);
        }
    }
    return size;
}

// Checks that no two chosen nodes are joined; returns how many are chosen.
int CheckedIndependentSize(const Graph &g, const BipartiteMatcher &m)
{
    int size = 0;
    for (int l = 0; l < g.left; ++l) {
        for (int e = g.start[static_cast<std::size_t>(l)];
             e < g.start[static_cast<std::size_t>(l) + 1]; ++e) {
            const int r = g.adjacency[static_cast<std::size_t>(e)];
            EXPECT_FALSE(m.LeftChosen(l) && m.RightChosen(r))
                << "left " << l << " and right " << r << " are joined and both chosen";
        }
        size += m.LeftChosen(l) ? 1 : 0;
    }
    for (int r = 0; r < g.right; ++r)
        size += m.RightChosen(r) ? 1 : 0;
    return size;
}

TEST(BipartiteMatching, MatchesAndChoosesAsBruteForceOnSmallRandomGraphs)
{
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> side(0, 7);
    const double densities[] = {0.1, 0.25, 0.5, 0.9};
    BipartiteMatcher matcher; // one for all, as a thread keeps it from one group to the next
    for (int round = 0; round < 400; ++round) {
        const Graph g = RandomGraph(random, side(random), side(random), densities[round % 4]);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << g.left << " x " << g.right);
        MatchingMeter meter;
        ASSERT_TRUE(matcher.Match(g.View(), 40, meter));
        EXPECT_EQ(CheckedMatchingSize(g, matcher), BruteForceMatching(g));
        matcher.ChooseIndependent(g.View(), meter);
        EXPECT_EQ(CheckedIndependentSize(g, matcher), BruteForceIndependent(g));
    }
}

TEST(BipartiteMatching, AMatchingStoppedAtItsBoundStillChoosesAnIndependentSet)
{
    // A cycle of six: left 0 joins rights 0 and 2, left 1 rights 1 and 2, left 2 rights 0 and
    // 1, every node with two neighbours. The greedy matching pairs left 0 with right 0 and left
    // 1 with right 1, and only an augmenting path matches left 2. (No graph of two left nodes
    // trips the greedy start, which matches a node of one neighbour first.)
    const Graph path{3, 3, {0, 2, 4, 6}, {0, 2, 1, 2, 0, 1}};
    BipartiteMatcher matcher;
    MatchingMeter meter;
    EXPECT_FALSE(matcher.Match(path.View(), 0, meter));
    EXPECT_EQ(CheckedMatchingSize(path, matcher), 2);
    matcher.ChooseIndependent(path.View(), meter);
    EXPECT_GT(CheckedIndependentSize(path, matcher), 0);
    EXPECT_TRUE(matcher.Match(path.View(), 1, meter));
    EXPECT_EQ(CheckedMatchingSize(path, matcher), 3);

    // Larger random graphs with a bound of no round or one: many stop, and every choice is
    // independent all the same; one that finishes is the largest.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(1, 12);
    int stopped = 0;
    for (int round = 0; round < 1200; ++round) {
        const int left = std::min(side(random), 12), right = std::min(side(random), 12);
        const Graph g = RandomGraph(random, left, right, round % 2 == 0 ? 0.2 : 0.4);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << g.left << " x " << g.right);
        const bool complete = matcher.Match(g.View(), round % 3 == 0 ? 1 : 0, meter);
        const int matched = CheckedMatchingSize(g, matcher);
        const int best = BruteForceMatching(g);
        EXPECT_LE(matched, best);
        matcher.ChooseIndependent(g.View(), meter);
        const int chosen = CheckedIndependentSize(g, matcher);
        EXPECT_LE(chosen, BruteForceIndependent(g));
        if (complete) {
            EXPECT_EQ(matched, best);
            EXPECT_EQ(chosen, g.left + g.right - best);
        } else {
            ++stopped;
        }
    }
    EXPECT_GT(stopped, 20); // the bound was reached often enough to mean something
}

// Throws at the first checkpoint past `limit` units.
class StoppingMeter : public MatchingMeter
{
public:
    explicit StoppingMeter(long long limit) : m_limit(limit) { }
    int reached = 0;

private:
    void Reached(long long done) override
    {
        ++reached;
        if (done >= m_limit)
            throw std::runtime_error("stopped");
    }
    long long m_limit;
};

TEST(BipartiteMatching, ChecksItsWorkAndStopsWhenTheMeterThrows)
{
    std::mt19937 random(3);
    const Graph g = RandomGraph(random, 3000, 3000, 0.002);
    BipartiteMatcher matcher;
    StoppingMeter counting(std::numeric_limits<long long>::max());
    ASSERT_TRUE(matcher.Match(g.View(), 40, counting));
    matcher.ChooseIndependent(g.View(), counting);
    // A checkpoint at the start, then at most one every kCheckUnits units.
    EXPECT_GE(counting.reached, 2);
    EXPECT_LE(counting.reached, 1 + counting.work / MatchingMeter::kCheckUnits);
    const int size = CheckedMatchingSize(g, matcher);

    StoppingMeter stopping(counting.work / 2);
    EXPECT_THROW(matcher.Match(g.View(), 40, stopping), std::runtime_error);
    // The lists are assigned again by the next call.
    MatchingMeter meter;
    ASSERT_TRUE(matcher.Match(g.View(), 40, meter));
    EXPECT_EQ(CheckedMatchingSize(g, matcher), size);
}

} // namespace
} // namespace tesselka
