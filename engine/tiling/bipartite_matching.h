#pragma once

#include <cstddef>
#include <vector>

namespace tesselka {

// A bipartite graph as compact adjacency lists: the neighbours of left node k are the right nodes
// adjacency[start[k]] to adjacency[start[k + 1] - 1], each from 0 to right - 1. start holds left +
// 1 entries and start[0] is 0. The lists are only read.
struct BipartiteGraph
{
    int left = 0;
    int right = 0;
    const int *start = nullptr;
    const int *adjacency = nullptr;
};

// The work a matching does, in units of about one node or edge looked at, counted for its caller:
// Check(done) is called as the running count `done` grows, and calls Reached(done) at most once
// every kCheckUnits units, where the caller may yield or throw to stop (the matcher's lists are
// then left as they were, to be assigned again by the next call).
class MatchingMeter
{
public:
    static constexpr long long kCheckUnits = 1 << 10;

    virtual ~MatchingMeter() = default;

    void Check(long long done)
    {
        if (done < nextCheck) [[likely]]
            return;
        nextCheck = done + kCheckUnits;
        Reached(done);
    }

    long long work = 0;      // the caller's count so far, which Match and ChooseIndependent add to
    long long nextCheck = 0; // the count at which Check calls Reached next

protected:
    virtual void Reached(long long /*done*/) { }
};

// Hopcroft-Karp's maximum matching of a bipartite graph, and König's choice from it of the largest
// set of nodes of which no two are joined. Its lists are kept from one graph to the next, so that
// a thread that matches many small graphs allocates for the largest of them only.
class BipartiteMatcher
{
public:
    // Matches `graph`: a greedy first matching (nodes of one neighbour first, each to its free
    // neighbour of fewest neighbours), then rounds of shortest augmenting paths (a
    // breadth-first layering from the unmatched left nodes, then depth-first walks along it).
    // Returns true when the matching is maximum, false when a round would still find an augmenting
    // path after maxPhases rounds; the matching it has is then a valid one, though not the largest.
    bool Match(const BipartiteGraph &graph, int maxPhases, MatchingMeter &meter);

    // König's choice from the matching of the last Match on the same graph: the left nodes reached
    // by alternating paths from the unmatched left nodes, and the right nodes not reached. No two
    // chosen nodes are joined whatever the matching (a reached left node has all its neighbours
    // reached), and when the matching is maximum the choice is the largest such set.
    void ChooseIndependent(const BipartiteGraph &graph, MatchingMeter &meter);

    // Each left node's match (a right node) and each right node's match (a left node), or -1.
    const std::vector<int> &LeftMatch() const { return m_matchLeft; }
    const std::vector<int> &RightMatch() const { return m_matchRight; }
    // After ChooseIndependent: whether each node is in the chosen set.
    bool LeftChosen(int k) const { return m_reachedLeft[static_cast<std::size_t>(k)] != 0; }
    bool RightChosen(int k) const { return m_reachedRight[static_cast<std::size_t>(k)] == 0; }

    // What its lists hold now.
    std::size_t Bytes() const;

private:
    std::vector<int> m_matchLeft, m_matchRight;
    std::vector<int> m_distance; // each left node's layer in the round
    std::vector<int> m_nextEdge; // each left node's next edge to try in the round
    std::vector<int> m_degree;   // each right node's neighbours, for the first matching
    std::vector<char> m_reachedLeft, m_reachedRight;
    std::vector<int> m_queue;                 // the layering's and König's walks
    std::vector<int> m_pathLeft, m_pathRight; // the depth-first walk's path
};

} // namespace tesselka
