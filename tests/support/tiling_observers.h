#pragma once

#include "engine/tiling/exact_tiling.h"

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace tesselka::test {

// Observers of the tilings (exact and within a budget) for their tests.

// Counts the work and the progress lines, and checks that the lines came in order and ended with
// the last.
class CountingObserver : public TilingObserver
{
public:
    void Work(long long units) override { work += units; }
    void Line(int current, int last) override
    {
        if (current < previous || current > last || finished)
            inOrder = false;
        previous = current;
        finished = current == last;
        ++lines;
    }
    long long work = 0;
    int lines = 0;
    int previous = -1;
    bool inOrder = true;
    bool finished = false;
};

// Offers up to four workers: with `threads`, does the chunks at once on threads of its own,
// each worker every workers-th chunk; without, on this thread, the last first. Reports the
// chunks in order once all are done.
class SharingObserver : public CountingObserver
{
public:
    explicit SharingObserver(bool threads = true) : m_threads(threads) { }
    int Workers(long long, int chunks) override { return std::clamp(chunks, 1, 4); }
    void ForChunks(int count, int workers, const std::function<void(int, int)> &doChunk,
                   const std::function<void(int)> &report,
                   const std::function<void()> &) override
    {
        if (m_threads) {
            std::vector<std::thread> threads;
            for (int worker = 0; worker < workers; ++worker) {
                threads.emplace_back([&, worker] {
                    for (int chunk = worker; chunk < count; chunk += workers)
                        doChunk(chunk, worker);
                });
            }
            for (std::thread &thread : threads)
                thread.join();
        } else {
            for (int chunk = count - 1; chunk >= 0; --chunk)
                doChunk(chunk, chunk % workers);
        }
        for (int chunk = 0; chunk < count; ++chunk)
            report(chunk);
    }

private:
    bool m_threads;
};

} // namespace tesselka::test
