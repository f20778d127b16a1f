#include "engine/context/run_context.h"

#include "engine/context/run_host.h"
#include "engine/context/worker_pool.h"
#include "engine/conversion_error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tesselka {

RunContext::RunContext(RunHost &host, int yieldInterval)
    : m_host(host), m_yieldInterval(yieldInterval > 0 ? yieldInterval : 1),
      m_yieldCountdown(m_yieldInterval)
{ }

RunContext::~RunContext() = default;

void RunContext::Begin(int passCount)
{
    m_passCount = passCount;
    m_progressBase = 0;
    m_yieldCountdown = m_yieldInterval;
}

void RunContext::EndThreads()
{
    m_pool.reset();
}

void RunContext::AskHost()
{
    m_yieldCountdown = m_yieldInterval;
    if (!m_host.ProcessEvents())
        throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
}

void RunContext::YieldToHost(long long count)
{
    while (count >= m_yieldCountdown) {
        count -= m_yieldCountdown;
        AskHost(); // starts the countdown anew
    }
    m_yieldCountdown -= static_cast<int>(count);
}

void RunContext::UpdateProgress(int current, int last)
{
    // A pass over a single row or column (last index 0) has done all of its work after it, which
    // keeps the bar moving on and ProgressBase consistent instead of dividing by zero.
    const double share = last == 0 ? 1.0 : static_cast<double>(current) / last;
    int percent = static_cast<int>(std::floor(share * 100.0 / m_passCount + 0.5)) + m_progressBase;
    if (percent > 100)
        percent = 100;
    if (current == last)
        m_progressBase = percent;
    m_host.SetProgress(percent);
}

std::uint64_t RunContext::MemoryAvailable()
{
    return m_host.MemoryAvailable();
}

void RunContext::ForRows(const RowSweep &sweep, const std::function<long long(int, int)> &row,
                         const std::function<void(int, int, int)> &chunkDone)
{
    const int rows = sweep.last - sweep.first + 1;
    if (rows <= 0)
        return;
    const int perChunk = sweep.rowsPerChunk > 0 ? sweep.rowsPerChunk : RowsPerChunk(sweep.width);
    const int chunks = (rows + perChunk - 1) / perChunk;
    const int workers = std::min(sweep.maxWorkers, WorkersFor(sweep.work, chunks));
    // A pass that keeps a chunk's output until it is handed on needs a slot per chunk under way:
    // one a worker, one being handed on and one spare, so that no worker waits for the run's
    // thread. A pass that writes the grid alone needs none, and its chunks run as far ahead as
    // the threads go.
    const int slots = chunkDone ? workers + 2 : chunks;
    // Each row's units, kept until its chunk is reported; rows of chunks not yet reported are
    // all that is ever in flight, so a slot's rows are used again only once reported.
    std::vector<long long> units(static_cast<std::size_t>(std::min(rows, slots * perChunk)));
    const auto unitsAt = [&](int y) -> long long & {
        const int chunk = (y - sweep.first) / perChunk;
        const int at = (chunk % slots) * perChunk + (y - sweep.first) % perChunk;
        return units[static_cast<std::size_t>(at)];
    };
    const auto chunkRows = [&](int chunk) {
        const int first = sweep.first + chunk * perChunk;
        return std::pair{first, std::min(sweep.last + 1, first + perChunk)};
    };
    RunChunks(
        workers, chunks, slots,
        [&](int chunk, int) {
            const auto [first, end] = chunkRows(chunk);
            for (int y = first; y < end; ++y)
                unitsAt(y) = row(y, chunk % slots);
        },
        [&](int chunk) {
            const auto [first, end] = chunkRows(chunk);
            if (chunkDone)
                chunkDone(chunk % slots, first, end);
            for (int y = first; y < end; ++y) {
                Yield(unitsAt(y));
                Line(y, sweep.last);
            }
        });
}

void RunContext::ForColumns(const ColumnSweep &sweep,
                            const std::function<void(int, int, int, int)> &down,
                            const std::function<void(int, int)> &finish)
{
    // Column by column, but swept row by row across a band of columns: walking down one column
    // strides through memory a whole row at a time, several times slower than reading rows.
    // Measured on 4000 x 3000 pictures, bands of 128, 512, 2048 and 8192 columns: the wider the
    // faster, so a band is as wide as nearly any picture, and only the widest pictures are swept
    // in two to four bands.
    constexpr int kBand = 8192;
    // Rows a step of the sweep moves down before it yields or tells the run's thread.
    constexpr int kRowsPerStep = 16;
    const int lastRow = sweep.height - 1;
    const long long pairsPerColumn = std::max(0, lastRow - sweep.firstRow); // a unit a pair
    // One sub-band from firstRow down to the last row, telling `done` after each step.
    const auto sweepDown = [&](int first, int last, const auto &done) {
        for (int y = sweep.firstRow; y < lastRow; y += kRowsPerStep) {
            const int end = std::min(y + kRowsPerStep, lastRow);
            down(first, last, y, end);
            done(end);
        }
        finish(first, last);
    };
    for (int band = sweep.first; band <= sweep.last; band += kBand) {
        const int bandLast = std::min(band + kBand - 1, sweep.last);
        const int columns = bandLast - band + 1;
        // Threads take sub-bands at least one chunk's pixels high and wide, and whole cache
        // lines of 16 columns when wider than one, so that two threads seldom write one line;
        // the yields follow the rows they finish.
        constexpr int kLine = 16;
        const int rowCount = std::max(1, lastRow - sweep.firstRow + 1);
        const int narrowest
            = static_cast<int>(std::clamp<long long>(ChunkPixels() / rowCount, 1, 4 * kLine));
        const int workers = WorkersFor(pairsPerColumn * columns, columns / narrowest);
        if (workers == 0) {
            int yieldedTo = sweep.firstRow;
            sweepDown(band, bandLast, [&](int end) {
                Yield(static_cast<long long>(end - yieldedTo) * columns);
                yieldedTo = end;
            });
        } else {
            const int subBands = std::min(workers * 2, columns / narrowest);
            const int subWidth = (columns + subBands - 1) / subBands;
            const int step = subWidth < kLine ? subWidth : (subWidth + kLine - 1) / kLine * kLine;
            const int count = (columns + step - 1) / step;
            struct alignas(64) RowsDone
            {
                std::atomic<int> rows{0};
            };
            std::vector<RowsDone> done(static_cast<std::size_t>(count));
            const auto subBand = [&](int b) {
                const int first = band + b * step;
                return std::pair{first, std::min(bandLast, first + step - 1)};
            };
            long long yielded = 0;
            const auto yieldDone = [&] {
                long long pairs = 0;
                for (int b = 0; b < count; ++b) {
                    const auto [first, last] = subBand(b);
                    pairs += static_cast<long long>(done[static_cast<std::size_t>(b)].rows.load(
                                 std::memory_order_relaxed))
                        * (last - first + 1);
                }
                Yield(pairs - yielded);
                yielded = pairs;
            };
            RunChunks(
                workers, count, count,
                [&](int b, int) {
                    const auto [first, last] = subBand(b);
                    sweepDown(first, last, [&](int end) {
                        done[static_cast<std::size_t>(b)].rows.store(end - sweep.firstRow,
                                                                     std::memory_order_relaxed);
                    });
                },
                [&](int) { yieldDone(); }, yieldDone);
            Yield(pairsPerColumn * columns - yielded);
        }
        for (int x = band; x <= bandLast; ++x)
            Line(x, sweep.last);
    }
}

void RunContext::RowsDone(int from, int to, int last, long long unitsPerRow)
{
    for (int y = from; y < to; ++y) {
        Yield(unitsPerRow);
        Line(y, last);
    }
}

void RunContext::BeginPass(std::string_view name)
{
    m_host.PassStarted(name);
}

void RunContext::SetThreads(int threads, long long pixelsPerThread, long long fewestPixels)
{
    m_threads = std::max(threads, 1);
    m_pixelsPerThread = std::max(pixelsPerThread, 1LL);
    m_fewestPixels = fewestPixels;
}

int RunContext::WorkersFor(long long pixels, int chunks) const
{
    return WorkersFor(pixels, chunks, pixels);
}

int RunContext::WorkersFor(long long work, int chunks, long long picturePixels) const
{
    if (picturePixels < m_fewestPixels)
        return 0;
    const long long workers = std::min<long long>({m_threads, work / m_pixelsPerThread, chunks});
    return workers >= 2 ? static_cast<int>(workers) : 0;
}

long long RunContext::ChunkPixels() const
{
    return std::min(kChunkPixels, m_pixelsPerThread);
}

int RunContext::RowsPerChunk(int width) const
{
    return static_cast<int>(std::max<long long>(1, ChunkPixels() / width));
}

void RunContext::RunChunks(int workers, int count, int ahead,
                           const std::function<void(int, int)> &work,
                           const std::function<void(int)> &report,
                           const std::function<void()> &waiting)
{
    if (workers > 0 && (!m_pool || m_pool->Started() < workers)) {
        // Sized for the pass that needs it; the passes of one picture need about the same.
        m_pool.reset();
        m_pool = std::make_unique<WorkerPool>(workers);
    }
    if (!m_pool)
        m_pool = std::make_unique<WorkerPool>(0);
    WorkerPool &pool = *m_pool;
    pool.Begin(count, ahead, workers, work);
    // Ends the job on every way out, a stop at a yield included: no worker is left inside it.
    struct JobEnd
    {
        WorkerPool &pool;
        ~JobEnd() { pool.End(); }
    } jobEnd{pool};
    for (int chunk = 0; chunk < count; ++chunk) {
        while (!pool.WaitFor(chunk, std::chrono::milliseconds(1))) {
            if (waiting)
                waiting();
        }
        report(chunk);
        pool.Release(chunk + 1);
    }
}

} // namespace tesselka
