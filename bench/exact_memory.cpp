// What the exact tiling counts against the memory of a run, beside what it holds: for each
// picture given, its size, its concave corners and chords, the cells, the tiling's own peak, and
// the memory the run counts for it in all (the grid and what the tiling whatever the pixels, with
// the portions it asks for), in MB of 2^20 bytes, on the machine's threads as the command line
// runs it. Compare the last with the whole program's peak, e.g.
//   exact_memory dots.bmp && /usr/bin/time -f %M tesselka-cli -q --exact -o /dev/null dots.bmp
#include "bench/color_plane.h"
#include "engine/context/run_context.h"
#include "engine/run/run_memory.h"
#include "engine/tiling/exact_tiling.h"
#include "machine/usable_cores.h"
#include "picture/picture_loader.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/quiet_host.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

namespace {

using namespace tesselka;

// The run's own sharing of the tiling's work, as the exact pass gives it (see exact_pass.cpp),
// without its yields and its memory check.
class ThreadedObserver final : public TilingObserver
{
public:
    ThreadedObserver(RunContext &run, long long pixels) : m_run(run), m_pixels(pixels) { }
    void Work(long long) override { }
    void Line(int, int) override { }
    int Workers(long long units, int chunks) override
    {
        return std::max(1, m_run.WorkersFor(units, chunks, m_pixels));
    }
    void ForChunks(int count, int workers, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting) override
    {
        m_run.RunChunks(workers > 1 ? workers : 0, count, count, work, report, waiting);
    }

private:
    RunContext &m_run;
    long long m_pixels;
};

// The run's host: its tiling alone is run here, so that no picture is loaded through it.
class TilingHost final : public test::QuietHost
{
public:
    void LoadPicture(const std::filesystem::path &, PictureSink &) override { }
};

constexpr double kMB = 1024.0 * 1024.0;

} // namespace

int main(int argc, char **argv)
{
    std::printf("%-28s %11s %9s %9s %9s %10s %10s\n", "picture", "size", "corners", "chords",
                "cells", "peak MB", "counted MB");
    for (int a = 1; a < argc; ++a) {
        try {
            const Picture picture = LoadDecodedPicture(argv[a]).TakePicture();
            const std::vector<std::int32_t> color = bench::ColorPlane(picture);
            const std::size_t n = color.size();
            std::vector<std::int32_t> colSpan(n, 0), rowSpan(n, 0);
            TilingHost host;
            RunContext run(host);
            run.SetThreads(UsableCores());
            ThreadedObserver observer(run, static_cast<long long>(n));
            const ExactTilingStats stats = TileExactly(
                color.data(), picture.width, picture.height, colSpan.data(), rowSpan.data(),
                observer);
            run.EndThreads();
            const std::uint64_t counted
                = RunStateBytes(picture.width, picture.height, true) + stats.reservedBytes;
            std::printf("%-28s %5d x %-5d %9lld %9lld %9lld %10.0f %10.0f\n", argv[a],
                        picture.width, picture.height, stats.concaveCorners, stats.chords,
                        stats.cells, static_cast<double>(stats.peakBytes) / kMB,
                        static_cast<double>(counted) / kMB);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.what());
        }
    }
    return 0;
}
