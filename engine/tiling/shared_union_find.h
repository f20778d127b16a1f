#pragma once

#include "engine/output/large_block.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tesselka {

// The connected parts of a graph on the nodes 0 to n - 1 whose edges several threads add at once.
// Each part's root is its smallest node, whatever the order of the edges: a root is only ever
// linked below a smaller one, so that the parts and their roots are the same on any number of
// threads. Finding a root halves the path it follows. The words are read and written through
// atomic references, so the links need no lock.
class SharedUnionFind
{
public:
    explicit SharedUnionFind(std::size_t nodes)
    {
        m_link.resize(nodes);
        std::fill(m_link.begin(), m_link.end(), 0);
    }
    // The same, its table of links cleared by clear(links, nodes): by threads side by side, so
    // that they fault its pages in at once (see LargeBlockAllocator).
    template<typename Clear>
    SharedUnionFind(std::size_t nodes, Clear clear)
    {
        m_link.resize(nodes);
        clear(m_link.data(), nodes);
    }

    // Joins the parts of a and b. Safe from several threads at once.
    void Unite(int a, int b)
    {
        for (;;) {
            a = Root(a);
            b = Root(b);
            if (a == b)
                return;
            if (a < b)
                std::swap(a, b);
            // The larger root goes below the smaller one, unless another thread has linked it
            // meanwhile: then again from the roots as they are now.
            std::int32_t expected = 0;
            if (Word(a).compare_exchange_strong(expected, b + 1, std::memory_order_acq_rel))
                return;
        }
    }

    // The smallest node of x's part. Safe from several threads at once, and alongside Unite.
    int Root(int x)
    {
        for (;;) {
            const std::int32_t up = Word(x).load(std::memory_order_acquire);
            if (up == 0)
                return x;
            const int parent = up - 1;
            const std::int32_t upper = Word(parent).load(std::memory_order_acquire);
            if (upper == 0)
                return parent;
            // x skips its parent: the links only ever point lower, so this never loses a node.
            std::int32_t seen = up;
            Word(x).compare_exchange_weak(seen, upper, std::memory_order_acq_rel);
            x = upper - 1;
        }
    }

    // Unite and Root for parts that no other thread reads or joins meanwhile: plain loads and
    // stores instead of the compare-and-swaps, whose locked instructions cost the most where all
    // threads join the chords of one group.
    void UniteOwned(int a, int b)
    {
        a = RootOwned(a);
        b = RootOwned(b);
        if (a == b)
            return;
        if (a < b)
            std::swap(a, b);
        Word(a).store(b + 1, std::memory_order_relaxed);
    }
    int RootOwned(int x)
    {
        for (;;) {
            const std::int32_t up = Word(x).load(std::memory_order_relaxed);
            if (up == 0)
                return x;
            const std::int32_t upper = Word(up - 1).load(std::memory_order_relaxed);
            if (upper == 0)
                return up - 1;
            Word(x).store(upper, std::memory_order_relaxed);
            x = upper - 1;
        }
    }

    // Once no more parts are joined: links x straight below its root, so that later lookups of x
    // take one step. Safe from several threads at once, and alongside Root.
    void LinkToRoot(int x, int root)
    {
        // Most nodes of small parts link there already: their words are left unwritten.
        if (x != root && Word(x).load(std::memory_order_relaxed) != root + 1)
            Word(x).store(root + 1, std::memory_order_relaxed);
    }

    // Once every node links straight to its root (see LinkToRoot): returns x's root and makes x
    // a part of its own, so that the parts can be joined anew without a second table. Safe from
    // several threads at once on nodes of their own, since it reads x's link alone and a root's
    // stays as it is.
    int Separate(int x)
    {
        const std::int32_t up = Word(x).load(std::memory_order_relaxed);
        if (up == 0)
            return x;
        Word(x).store(0, std::memory_order_relaxed);
        return up - 1;
    }

    std::size_t Bytes() const { return LargeBlockBytes(m_link.capacity() * sizeof(std::int32_t)); }

private:
    std::atomic_ref<std::int32_t> Word(int x)
    {
        return std::atomic_ref<std::int32_t>(m_link[static_cast<std::size_t>(x)]);
    }

    // 0 for a root, else 1 + the node above it.
    LargeArray<std::int32_t> m_link;
};

} // namespace tesselka
