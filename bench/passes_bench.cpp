// Each pass of a run on its own, on pictures of 1 and 12 megapixels of two kinds: photo-like
// (almost no two neighbours equal, so nearly every position becomes a cell) and flat (large areas
// of one colour, as in pixel art and diagrams). Items are pixels; the table writer and the file
// writer also report bytes of HTML. The third argument is the threads a pass may use: 1, or 0 for
// one per core of the machine.
#include "engine/run/conversion.h"
#include "engine/run/run_host.h"

#include "bench_pictures.h"
#include "tests/support/quiet_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tesselka {
namespace {

// A host that does nothing, as cheaply as a host can.
class NullHost : public test::QuietHost
{
public:
    Picture picture;
    void LoadPicture(const std::filesystem::path &, PictureSink &sink) override
    {
        SendPicture(picture, sink);
    }
};

using bench::Kind;
using bench::MakePicture;

int ThreadsOf(const benchmark::State &state)
{
    const auto threads = static_cast<int>(state.range(2));
    return threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

enum class Pass {
    ReadPixels,
    MergeColors,
    MergeColspan,
    MergeRowspan,
    MergeBothspanDown,
    MergeBothspanAcross,
    BuildHtmlTable,
    WriteHtmlFile,
};

// Brings the run state to where `pass` starts in a real run (the colspan-first order, or the
// rowspan-first order for MergeBothspanAcross), then runs `pass` when `run` is true.
void Prepare(Conversion &c, const Picture &picture, Pass pass)
{
    ConversionSettings s;
    s.ColspanFirst = pass != Pass::MergeBothspanAcross;
    s.ColorMerge = pass == Pass::MergeColors ? "3" : "0";
    c.UseSettings(s);
    c.CreateRunState(picture.width, picture.height);
    // The planes come zeroed from the system and are mapped in only when first written; touch
    // them here so that a pass is timed for its own work. The whole-run benchmark counts the
    // first touch where a real run pays it.
    const std::size_t words = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::int32_t *plane :
         {c.Grid().ColorPlane(), c.Grid().ColSpanPlane(), c.Grid().RowSpanPlane()})
        std::fill_n(plane, words, 0);
    c.SetPicture(picture);
    if (pass == Pass::ReadPixels)
        return;
    c.ReadPixels();
    if (pass == Pass::MergeColors)
        return;
    if (s.ColspanFirst) {
        if (pass == Pass::MergeColspan)
            return;
        c.MergeColspan();
        if (pass == Pass::MergeRowspan)
            return;
        c.MergeRowspan();
        if (pass == Pass::MergeBothspanDown)
            return;
        c.MergeBothspanDown();
    } else {
        c.MergeRowspan();
        c.MergeColspan();
        return;
    }
    if (pass == Pass::BuildHtmlTable)
        return;
    c.BuildHtmlTable();
}

void Run(Conversion &c, Pass pass, const std::filesystem::path &out)
{
    switch (pass) {
    case Pass::ReadPixels:
        c.ReadPixels();
        break;
    case Pass::MergeColors:
        c.MergeColors();
        break;
    case Pass::MergeColspan:
        c.MergeColspan();
        break;
    case Pass::MergeRowspan:
        c.MergeRowspan();
        break;
    case Pass::MergeBothspanDown:
        c.MergeBothspanDown();
        break;
    case Pass::MergeBothspanAcross:
        c.MergeBothspanAcross();
        break;
    case Pass::BuildHtmlTable:
        c.BuildHtmlTable();
        break;
    case Pass::WriteHtmlFile:
        c.WriteHtmlFile(out);
        break;
    }
}

long long HtmlBytes(const Conversion &c)
{
    long long bytes = 0;
    for (int i = 0; i < c.Lines().Count(); ++i)
        bytes += static_cast<long long>(c.Lines()[i].size()) + (c.Lines()[i].empty() ? 0 : 2);
    return bytes;
}

void BM_Pass(benchmark::State &state, Pass pass, Kind kind)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Picture picture = MakePicture(kind, width, height);
    const auto out = std::filesystem::temp_directory_path() / "tesselka-bench.html";
    NullHost host;
    Conversion c(host);
    c.SetThreads(ThreadsOf(state));
    long long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(c, picture, pass);
        state.ResumeTiming();
        Run(c, pass, out);
        benchmark::ClobberMemory();
        state.PauseTiming();
        if (pass == Pass::BuildHtmlTable || pass == Pass::WriteHtmlFile)
            bytes = HtmlBytes(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    if (bytes > 0)
        state.SetBytesProcessed(state.iterations() * bytes);
    std::filesystem::remove(out);
}

// A whole run with the default options, or with the exact tiling instead of the merges, picture
// in memory and file written, from 1 to 48 megapixels: the time per pixel should not grow with
// the size, and the exact run should take at most 1.5 times the default one.
void WholeRuns(benchmark::State &state, Picture picture, bool exact)
{
    const long long pixels = static_cast<long long>(picture.width) * picture.height;
    NullHost host;
    host.picture = std::move(picture);
    const auto out = std::filesystem::temp_directory_path() / "tesselka-bench-run.html";
    ConversionSettings s;
    s.ImagePath = "in-memory.bmp";
    s.Exact = exact;
    long long cells = 0;
    for (auto _ : state) {
        Conversion c(host);
        c.SetThreads(ThreadsOf(state));
        c.RunConversion(s, out);
        cells = c.CellCount();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.SetItemsProcessed(state.iterations() * pixels);
    std::filesystem::remove(out);
}

void BM_WholeRun(benchmark::State &state, Kind kind, bool exact)
{
    WholeRuns(state,
              MakePicture(kind, static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
              exact);
}

BENCHMARK_CAPTURE(BM_WholeRun, photo, Kind::Photo, false)
    ->Args({1000, 1000, 1})
    ->Args({4000, 3000, 1})
    ->Args({4000, 3000, 0})
    ->Args({8000, 6000, 1})
    ->Args({8000, 6000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeRun, flat, Kind::Flat, false)
    ->Args({1000, 1000, 1})
    ->Args({4000, 3000, 1})
    ->Args({4000, 3000, 0})
    ->Args({8000, 6000, 1})
    ->Args({8000, 6000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeRun, photo_exact, Kind::Photo, true)
    ->Args({1000, 1000, 1})
    ->Args({4000, 3000, 1})
    ->Args({4000, 3000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeRun, flat_exact, Kind::Flat, true)
    ->Args({1000, 1000, 1})
    ->Args({4000, 3000, 1})
    ->Args({4000, 3000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The exact tiling's hardest pictures, each with the default options and with --exact, on all
// threads and on one (the third argument), the fourth the share of dots or the lattice's
// spacing: 16 MP of 1, 3, 10, 15 and 20% dots, 1500 x 1500 of 3% dots (one group just under
// the size that is cut into pieces), lattices of a dot every second and third pixel, 12 MP of
// two-colour noise and 30000 x 2000 of it. --exact should take at most three times the default
// run on all threads.
void BM_HardRun(benchmark::State &state, Kind kind, bool exact)
{
    WholeRuns(state,
              MakePicture(kind, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                          static_cast<int>(state.range(3))),
              exact);
}

void DotSizes(benchmark::internal::Benchmark *b)
{
    for (const int percent : {1, 3, 10, 15, 20})
        b->Args({4000, 4000, 0, percent});
    // One group of crossing chords just under the size that is cut into pieces, matched whole.
    b->Args({1500, 1500, 0, 3});
    b->Args({4000, 4000, 1, 10})->Unit(benchmark::kMillisecond)->UseRealTime();
}
void LatticeSizes(benchmark::internal::Benchmark *b)
{
    b->Args({4000, 4000, 0, 2})->Args({4000, 4000, 0, 3})->Args({4000, 4000, 1, 2});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
void NoiseSizes(benchmark::internal::Benchmark *b)
{
    b->Args({4000, 3000, 0, 0})->Args({30000, 2000, 0, 0})->Args({4000, 3000, 1, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_HardRun, dots, Kind::Dots, false)->Apply(DotSizes);
BENCHMARK_CAPTURE(BM_HardRun, dots_exact, Kind::Dots, true)->Apply(DotSizes);
BENCHMARK_CAPTURE(BM_HardRun, lattice, Kind::Lattice, false)->Apply(LatticeSizes);
BENCHMARK_CAPTURE(BM_HardRun, lattice_exact, Kind::Lattice, true)->Apply(LatticeSizes);
BENCHMARK_CAPTURE(BM_HardRun, noise, Kind::Noise, false)->Apply(NoiseSizes);
BENCHMARK_CAPTURE(BM_HardRun, noise_exact, Kind::Noise, true)->Apply(NoiseSizes);

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Args({1000, 1000, 1})
        ->Args({4000, 3000, 1})
        ->Args({4000, 3000, 0})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

#define TESSELKA_PASS_BENCHMARK(pass) \
    BENCHMARK_CAPTURE(BM_Pass, pass##_photo, Pass::pass, Kind::Photo)->Apply(Sizes); \
    BENCHMARK_CAPTURE(BM_Pass, pass##_flat, Pass::pass, Kind::Flat)->Apply(Sizes)

TESSELKA_PASS_BENCHMARK(ReadPixels);
TESSELKA_PASS_BENCHMARK(MergeColors);
TESSELKA_PASS_BENCHMARK(MergeColspan);
TESSELKA_PASS_BENCHMARK(MergeRowspan);
TESSELKA_PASS_BENCHMARK(MergeBothspanDown);
TESSELKA_PASS_BENCHMARK(MergeBothspanAcross);
TESSELKA_PASS_BENCHMARK(BuildHtmlTable);
TESSELKA_PASS_BENCHMARK(WriteHtmlFile);

} // namespace
} // namespace tesselka
