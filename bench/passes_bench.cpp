// Each pass of a run on its own, on pictures of 1 and 12 megapixels of two kinds: photo-like
// (almost no two neighbours equal, so nearly every position becomes a cell) and flat (large areas
// of one colour, as in pixel art and diagrams). Items are pixels; the table writer and the file
// writer also report bytes of HTML. The third argument is the threads a pass may use: 1, or 0 for
// one per core of the machine.
#include "engine/context/run_host.h"
#include "engine/html/html_table.h"
#include "engine/run/conversion.h"
#include "tests/support/html_file.h"

#include "bench_pictures.h"
#include "tests/support/pass_state.h"
#include "tests/support/quiet_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

// What BM_Pass times: one of the engine's passes (by its name), or the writing of the table's
// lines to a file, which the engine does not plan as a pass of its own: a run hands each row to
// the page's file as the table pass makes it.
struct Step
{
    std::string_view pass;
    bool writeFile = false;
};
constexpr Step kWriteHtmlFile{"BuildHtmlTable", true};

// Runs the pass `name` over the state as a run does (the host hears its name first): the two
// ends by their units, the others as the plan binds them.
void RunPass(test::PassState &run, const Picture &picture, std::string_view name)
{
    if (name == "ReadPixels") {
        run.ReadPicture(picture);
        return;
    }
    run.Begin(name);
    if (name == "BuildHtmlTable") {
        BuildHtmlTable(run.grid, run.options.table, run.lines, run.context);
        return;
    }
    for (const PlannedPass &pass : PlanPasses(run.options).between) {
        if (pass.name == name)
            pass.run(run.grid, run.context);
    }
}

// Brings the state to where `step` starts in a real run (the colspan-first order, or the
// rowspan-first order for MergeBothspanAcross); the file is written after the table pass.
void Prepare(test::PassState &run, const Picture &picture, Step step)
{
    ConversionSettings s;
    s.ColspanFirst = step.pass != "MergeBothspanAcross";
    s.ColorMerge = step.pass == "MergeColors" ? "3" : "0";
    run.UseSettings(s);
    run.CreateRunState(picture.width, picture.height);
    // The planes come zeroed from the system and are mapped in only when first written; touch
    // them here so that a pass is timed for its own work. The whole-run benchmark counts the
    // first touch where a real run pays it.
    const std::size_t words = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::int32_t *plane :
         {run.grid.ColorPlane(), run.grid.ColSpanPlane(), run.grid.RowSpanPlane()})
        std::fill_n(plane, words, 0);
    if (step.pass == "ReadPixels")
        return;
    RunPass(run, picture, "ReadPixels");
    for (const PlannedPass &pass : PlanPasses(run.options).between) {
        if (pass.name == step.pass)
            return;
        RunPass(run, picture, pass.name);
    }
    if (step.writeFile)
        RunPass(run, picture, "BuildHtmlTable");
}

long long HtmlBytes(const HtmlLines &lines)
{
    long long bytes = 0;
    for (int i = 0; i < lines.Count(); ++i)
        bytes += static_cast<long long>(lines[i].size()) + (lines[i].empty() ? 0 : 2);
    return bytes;
}

void BM_Pass(benchmark::State &state, Step step, Kind kind)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Picture picture = MakePicture(kind, width, height);
    const auto out = std::filesystem::temp_directory_path() / "tesselka-bench.html";
    NullHost host;
    test::PassState run(host);
    run.context.SetThreads(ThreadsOf(state));
    const bool table = step.pass == "BuildHtmlTable";
    long long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(run, picture, step);
        state.ResumeTiming();
        if (step.writeFile)
            WriteHtmlFile(run.lines, out, run.options.capitalLetters);
        else
            RunPass(run, picture, step.pass);
        benchmark::ClobberMemory();
        state.PauseTiming();
        if (table)
            bytes = HtmlBytes(run.lines);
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

#define TESSELKA_STEP_BENCHMARK(name, step) \
    BENCHMARK_CAPTURE(BM_Pass, name##_photo, step, Kind::Photo)->Apply(Sizes); \
    BENCHMARK_CAPTURE(BM_Pass, name##_flat, step, Kind::Flat)->Apply(Sizes)
#define TESSELKA_PASS_BENCHMARK(pass) TESSELKA_STEP_BENCHMARK(pass, Step{#pass})

TESSELKA_PASS_BENCHMARK(ReadPixels);
TESSELKA_PASS_BENCHMARK(MergeColors);
TESSELKA_PASS_BENCHMARK(MergeColspan);
TESSELKA_PASS_BENCHMARK(MergeRowspan);
TESSELKA_PASS_BENCHMARK(MergeBothspanDown);
TESSELKA_PASS_BENCHMARK(MergeBothspanAcross);
TESSELKA_PASS_BENCHMARK(BuildHtmlTable);
TESSELKA_STEP_BENCHMARK(WriteHtmlFile, kWriteHtmlFile);

} // namespace
} // namespace tesselka
