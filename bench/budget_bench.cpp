// The budget tiling on its own: the photo-like picture (bench_pictures.h) at the sizes of e-mail
// and of a camera, within a budget of bytes. Arguments: width, height, the budget in bytes, and
// the threads its block sizes may be tiled on (1, or 0 for one per core of the machine). Items
// are pixels. The tiling's work is mostly that of its smallest blocks, so a budget that cannot pay
// for small cells on a large picture spares it.
#include "engine/budget/budget_tiling.h"

#include "bench_pictures.h"
#include "color_plane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tesselka {
namespace {

// Tells nothing; with `threads` above 1, runs the tiling's chunks on that many threads at once.
class Quiet final : public TilingObserver
{
public:
    explicit Quiet(int threads) : m_threads(threads) { }
    void Work(long long) override { }
    void Line(int, int) override { }
    int Workers(long long, int chunks) override { return std::min(m_threads, chunks); }
    void ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report, const std::function<void()> &) override
    {
        std::vector<std::thread> threads;
        std::atomic<int> next{0};
        for (int worker = 0; worker < workers; ++worker) {
            threads.emplace_back([&, worker] {
                for (int chunk = next++; chunk < count; chunk = next++)
                    work(chunk, worker);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (int chunk = 0; chunk < count; ++chunk)
            report(chunk);
    }

private:
    int m_threads;
};

void BM_TileWithinBytes(benchmark::State &state)
{
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const std::vector<std::int32_t> picture
        = bench::ColorPlane(bench::MakePicture(bench::Kind::Photo, width, height));
    std::vector<std::int32_t> color(picture.size()), colSpan(picture.size()),
        rowSpan(picture.size());
    BudgetTilingOptions options;
    options.maxBytes = static_cast<std::uint64_t>(state.range(2));
    const int threads = state.range(3) > 0
        ? static_cast<int>(state.range(3))
        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Quiet quiet(threads);
    BudgetTilingStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        color = picture; // the tiling rewrites the colours
        state.ResumeTiming();
        stats = TileWithinBytes(color.data(), width, height, colSpan.data(), rowSpan.data(),
                                options, quiet);
        benchmark::DoNotOptimize(stats.bytes);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["bytes"] = static_cast<double>(stats.fits ? stats.bytes : stats.smallestBytes);
    state.counters["cells"] = static_cast<double>(stats.cells);
    state.counters["block"] = stats.blockWidth;
    state.counters["psnr"] = stats.psnr;
}

BENCHMARK(BM_TileWithinBytes)
    ->Args({600, 400, 100000, 1})
    ->Args({600, 400, 100000, 0})
    ->Args({4000, 3000, 100000, 1})
    ->Args({4000, 3000, 100000, 0})
    ->Args({4000, 3000, 1000000, 1})
    ->Args({4000, 3000, 1000000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tesselka
