#include "engine/tiling/bipartite_matching.h"

#include <cstddef>
#include <limits>
#include <vector>

// The graphs are the groups of crossing chords of a picture: mostly a few thousand nodes, with
// few edges each, and a greedy matching that leaves little to augment. Hopcroft-Karp bounds the
// rounds by the square root of the nodes, and the caller bounds them further (a matching stopped
// early still yields an independent set, a few cells more). The depth-first walks keep their path
// on two stacks of their own instead of recursing, since a path can be as long as the group.

namespace tesselka {

namespace {

template<typename T>
std::size_t ListBytes(const std::vector<T> &v)
{
    return v.capacity() * sizeof(T);
}

} // namespace

bool BipartiteMatcher::Match(const BipartiteGraph &graph, int maxPhases, MatchingMeter &meter)
{
    constexpr int kFar = std::numeric_limits<int>::max();
    const int left = graph.left;
    const auto nodes = static_cast<std::size_t>(left);
    const auto at
        = [](std::vector<int> &v, int k) -> int & { return v[static_cast<std::size_t>(k)]; };
    const int *start = graph.start;
    const int *adjacency = graph.adjacency;
    m_queue.reserve(nodes);
    m_pathLeft.reserve(nodes + 1);
    m_pathRight.reserve(nodes + 1);
    m_matchLeft.assign(nodes, -1);
    m_matchRight.assign(static_cast<std::size_t>(graph.right), -1);
    m_distance.assign(nodes, 0);
    m_nextEdge.assign(nodes, 0);
    const auto first = [&](int k) { return start[k]; };
    const auto end = [&](int k) { return start[k + 1]; };
    // A first matching, greedily: most chords of a real picture are matched here. The left
    // nodes of one neighbour go first, since any maximum matching may pair them with it, and
    // each node then takes the free neighbour with the fewest neighbours of its own, which
    // leaves the well-joined ones to the nodes after it. It leaves fewer paths to augment: on
    // the pieces of a picture of dots, whose rounds are cut short, fewer cells in fewer rounds.
    m_degree.assign(static_cast<std::size_t>(graph.right), 0);
    for (int e = 0; e < start[left]; ++e)
        ++at(m_degree, adjacency[e]);
    meter.work += start[left] / 4;
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < left; ++k) {
            const int degree = end(k) - first(k);
            if ((pass == 0) != (degree == 1) || at(m_matchLeft, k) >= 0)
                continue;
            int best = -1;
            for (int e = first(k); e < end(k); ++e) {
                const int r = adjacency[e];
                if (at(m_matchRight, r) < 0 && (best < 0 || at(m_degree, r) < at(m_degree, best)))
                    best = r;
            }
            if (best >= 0) {
                at(m_matchRight, best) = k;
                at(m_matchLeft, k) = best;
            }
            meter.Check(++meter.work);
        }
    }
    for (int round = 0;; ++round) {
        m_queue.clear();
        for (int k = 0; k < left; ++k) {
            at(m_distance, k) = at(m_matchLeft, k) < 0 ? 0 : kFar;
            if (at(m_matchLeft, k) < 0)
                m_queue.push_back(k);
            at(m_nextEdge, k) = first(k);
            meter.Check(++meter.work);
        }
        bool found = false;
        long long work = 0;
        for (std::size_t q = 0; q < m_queue.size(); ++q) {
            const int k = m_queue[q];
            for (int e = first(k); e < end(k); ++e) {
                const int back = at(m_matchRight, adjacency[e]);
                if (back < 0) {
                    found = true;
                } else if (at(m_distance, back) == kFar) {
                    at(m_distance, back) = at(m_distance, k) + 1;
                    m_queue.push_back(back);
                }
            }
            work += end(k) - first(k) + 1;
            meter.Check(meter.work + work);
        }
        meter.work += work;
        work = 0;
        if (!found)
            return true;
        if (round >= maxPhases)
            return false;
        for (int root = 0; root < left; ++root) {
            meter.Check(meter.work + ++work);
            if (at(m_matchLeft, root) >= 0)
                continue;
            m_pathLeft.assign(1, root);
            m_pathRight.clear();
            while (!m_pathLeft.empty()) {
                const int k = m_pathLeft.back();
                if (at(m_nextEdge, k) == end(k)) {
                    at(m_distance, k) = kFar; // a dead end for the rest of this round
                    m_pathLeft.pop_back();
                    if (!m_pathRight.empty())
                        m_pathRight.pop_back();
                    continue;
                }
                const int r = adjacency[at(m_nextEdge, k)++];
                ++work;
                meter.Check(meter.work + work);
                const int back = at(m_matchRight, r);
                if (back < 0) {
                    m_pathRight.push_back(r);
                    for (std::size_t s = 0; s < m_pathLeft.size(); ++s) {
                        at(m_matchLeft, m_pathLeft[s]) = m_pathRight[s];
                        at(m_matchRight, m_pathRight[s]) = m_pathLeft[s];
                    }
                    break;
                }
                if (at(m_distance, back) == at(m_distance, k) + 1) {
                    m_pathRight.push_back(r);
                    m_pathLeft.push_back(back);
                }
            }
        }
        meter.work += work;
    }
}

void BipartiteMatcher::ChooseIndependent(const BipartiteGraph &graph, MatchingMeter &meter)
{
    const auto left = static_cast<std::size_t>(graph.left);
    m_reachedLeft.assign(left, 0);
    m_reachedRight.assign(static_cast<std::size_t>(graph.right), 0);
    m_queue.clear();
    for (std::size_t k = 0; k < left; ++k) {
        if (m_matchLeft[k] < 0) {
            m_reachedLeft[k] = 1;
            m_queue.push_back(static_cast<int>(k));
        }
    }
    for (std::size_t q = 0; q < m_queue.size(); ++q) {
        meter.Check(meter.work + static_cast<long long>(q));
        const int k = m_queue[q];
        for (int e = graph.start[k]; e < graph.start[k + 1]; ++e) {
            const auto r = static_cast<std::size_t>(graph.adjacency[e]);
            if (m_reachedRight[r])
                continue;
            m_reachedRight[r] = 1;
            const int back = m_matchRight[r];
            if (back >= 0 && !m_reachedLeft[static_cast<std::size_t>(back)]) {
                m_reachedLeft[static_cast<std::size_t>(back)] = 1;
                m_queue.push_back(back);
            }
        }
    }
    meter.work += static_cast<long long>(m_queue.size());
}

std::size_t BipartiteMatcher::Bytes() const
{
    return ListBytes(m_matchLeft) + ListBytes(m_matchRight) + ListBytes(m_distance)
        + ListBytes(m_nextEdge) + ListBytes(m_degree) + ListBytes(m_reachedLeft) + ListBytes(m_reachedRight)
        + ListBytes(m_queue) + ListBytes(m_pathLeft) + ListBytes(m_pathRight);
}

} // namespace tesselka
