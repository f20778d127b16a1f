/*
 * Checks the shared union-find against a plain single-threaded walk over the same graph. Each
 * graph runs on 1, 2 and 7 threads, with its edges shuffled anew each time; the threads take
 * interleaved shares of that one list and unite into one structure. Roots are read only after the
 * joins, so the result must depend on the graph alone, not on timing.
 */
#include "engine/tiling/shared_union_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tesselka {
namespace {

using Edges = std::vector<std::pair<int, int>>;

// The smallest node of each node's part, by a plain walk over the edges.
std::vector<int> SmallestOfEachPart(int nodes, const Edges &edges)
{
    std::vector<std::vector<int>> next(static_cast<std::size_t>(nodes));
    for (const auto &[a, b] : edges) {
        // Each edge is entered in both directions, so the walk reaches a whole part whichever end
        // an edge names first.
        next[static_cast<std::size_t>(a)].push_back(b);
        next[static_cast<std::size_t>(b)].push_back(a);
    }
    std::vector<int> smallest(static_cast<std::size_t>(nodes), -1);
    // Starts ascend, so the first unlabelled node met in a part is its smallest. With edges (3,1)
    // and (1,4), start 1 labels 3 and 4 with 1, and starts 3 and 4 are skipped.
    for (int start = 0; start < nodes; ++start) {
        if (smallest[static_cast<std::size_t>(start)] >= 0)
            continue;
        std::vector<int> stack{start};
        smallest[static_cast<std::size_t>(start)] = start;
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            for (const int other : next[static_cast<std::size_t>(node)]) {
                // Labelling on push keeps a node from being stacked twice, so cycles, repeated
                // edges and self-loops end.
                if (smallest[static_cast<std::size_t>(other)] < 0) {
                    smallest[static_cast<std::size_t>(other)] = start;
                    stack.push_back(other);
                }
            }
        }
    }
    return smallest;
}

// Every part's root is its smallest node, whichever threads add the edges in whichever order:
// long paths added from both ends (the longest finds), a star whose centre is the largest node,
// a cycle, random sparse and dense graphs, and nodes without edges.
TEST(SharedUnionFind, GivesEachPartItsSmallestNodeOnAnyNumberOfThreads)
{
    std::mt19937 random(23);
    // Both ends are drawn independently, so self-loops and duplicate edges can occur and reach
    // Unite too.
    const auto randomEdges = [&](int nodes, int count) {
        std::uniform_int_distribution<int> node(0, nodes - 1);
        Edges edges;
        for (int e = 0; e < count; ++e)
            edges.emplace_back(node(random), node(random));
        return edges;
    };
    struct Case
    {
        const char *name;
        int nodes;
        Edges edges;
    };
    std::vector<Case> cases;
    {
        Edges path;
        // Odd steps are swapped, giving (0,1), (2,1), (2,3), (4,3): the smaller node is not always
        // the first argument.
        for (int k = 0; k + 1 < 5000; ++k)
            path.emplace_back(k % 2 == 0 ? k : k + 1, k % 2 == 0 ? k + 1 : k);
        std::reverse(path.begin() + 2500, path.end());
        cases.push_back({"Path", 5000, path});
        Edges star, cycle;
        for (int k = 0; k < 3999; ++k) {
            star.emplace_back(3999, k);
            cycle.emplace_back(k, k + 1);
        }
        cycle.emplace_back(3999, 0);
        cases.push_back({"Star", 4000, star});
        cases.push_back({"Cycle", 4000, cycle});
    }
    cases.push_back({"Sparse", 6000, randomEdges(6000, 3000)});
    cases.push_back({"Dense", 3000, randomEdges(3000, 20000)});
    cases.push_back({"NoEdges", 100, {}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> expected = SmallestOfEachPart(c.nodes, c.edges);
        for (const int threads : {1, 2, 7}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            Edges shuffled = c.edges;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            SharedUnionFind parts(static_cast<std::size_t>(c.nodes));
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                // The index t is copied because the loop changes it while workers run. With 7
                // threads, worker 2 takes edges 2, 9, 16 and so on, so each edge goes to exactly
                // one worker.
                workers.emplace_back([&, t] {
                    for (std::size_t e = static_cast<std::size_t>(t); e < shuffled.size();
                         e += static_cast<std::size_t>(threads))
                        parts.Unite(shuffled[e].first, shuffled[e].second);
                });
            }
            for (std::thread &worker : workers)
                worker.join();
            for (int node = 0; node < c.nodes; ++node)
                ASSERT_EQ(parts.Root(node), expected[static_cast<std::size_t>(node)]) << node;
        }
    }
}

} // namespace
} // namespace tesselka
