#include "engine/context/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesselka {
namespace {

// The pool's own contract: every chunk done once, reported in order, no more than `ahead` handed
// out beyond the last released, the same threads serving one job after another, a failure carried
// to the waiting thread, and the work done on the waiting thread when no thread is asked for.
TEST(WorkerPool, DoesEachChunkOnceWithinItsWindowAndCarriesFailures)
{
    for (const int threads : {0, 1, 4, 50}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        WorkerPool pool(threads);
        EXPECT_EQ(pool.Started(), threads);
        for (int job = 0; job < 3; ++job) {
            constexpr int kCount = 200, kAhead = 5;
            std::vector<std::atomic<int>> done(kCount);
            std::atomic<int> released{0};
            std::atomic<bool> beyondWindow{false};
            pool.Begin(kCount, kAhead, threads - job, [&](int chunk, int worker) {
                if (chunk >= released.load() + kAhead)
                    beyondWindow = true;
                if (worker < 0 || worker >= std::max(threads - job, 1))
                    beyondWindow = true;
                ++done[static_cast<std::size_t>(chunk)];
            });
            for (int c = 0; c < kCount; ++c) {
                while (!pool.WaitFor(c, std::chrono::milliseconds(1))) { }
                EXPECT_EQ(done[static_cast<std::size_t>(c)].load(), 1);
                released = c + 1;
                pool.Release(c + 1);
            }
            pool.End();
            EXPECT_FALSE(beyondWindow.load());
        }
    }
    for (const int threads : {0, 3}) {
        WorkerPool pool(threads);
        pool.Begin(10, 10, threads, [](int chunk, int) {
            if (chunk == 4)
                throw std::runtime_error("chunk 4");
        });
        EXPECT_THROW(
            {
                for (int c = 0; c < 10; ++c) {
                    while (!pool.WaitFor(c, std::chrono::milliseconds(1))) { }
                }
            },
            std::runtime_error);
        pool.End();
    }
}

} // namespace
} // namespace tesselka
