#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace tesselka {

class RunHost;
class WorkerPool;

// Yields between two calls of RunHost::ProcessEvents.
inline constexpr int kYieldInterval = 4096;
// The fewest pixels worth a thread of their own in a pass: below about this, starting and waking a
// thread costs more than it saves (measured on 0.8 and 12 megapixel pictures).
inline constexpr long long kPixelsPerThread = 1 << 18;
// The smallest picture whose passes use threads at all. Below it the extra threads' start, their
// wake-ups and the page faults of several threads on one small plane cost more than they save: a
// whole run of 0.8 and 2 megapixels took 10-50% longer on 4 threads than on one, 6 megapixels
// about the same, 12 megapixels 25% less.
inline constexpr long long kFewestThreadedPixels = 6'000'000;
// Pixels per chunk of a row pass. Smaller chunks wake the run's thread more often for nothing;
// larger ones leave threads idle at a pass's end and let the yields fall behind the work.
inline constexpr long long kChunkPixels = 1 << 17;

// The rows of a row pass (RunContext::ForRows): rows `first` to `last` of a picture `width`
// wide, about `work` units in all (what decides whether threads pay), cut into chunks of
// `rowsPerChunk` rows (0: RowsPerChunk(width)) and run on at most `maxWorkers` threads.
struct RowSweep
{
    int first = 0;
    int last = -1;
    int width = 1;
    long long work = 0;
    int rowsPerChunk = 0;
    int maxWorkers = INT_MAX;
};

// The columns of a column pass (RunContext::ForColumns): columns `first` to `last` of a picture
// `height` rows high, each swept down from row `firstRow`.
struct ColumnSweep
{
    int first = 0;
    int last = -1;
    int firstRow = 0;
    int height = 1;
};

// What a pass may ask of the run it belongs to: yield for work done, report a line done, learn
// how many threads a step may use, run chunks on them with reports on the run's thread, and stop
// (a yield throws ConversionError Cancelled when the host asks the run to stop). Every call of the
// host comes from here, on the run's thread. The run owns one for its whole life; a test or a
// benchmark makes one over its own host to drive a pass alone.
class RunContext
{
public:
    // `yieldInterval` is how many yields pass between two calls of host.ProcessEvents(); tests use
    // 1 to see every yield.
    explicit RunContext(RunHost &host, int yieldInterval = kYieldInterval);
    ~RunContext();
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    // What the host says the run may still allocate (RunHost::MemoryAvailable).
    std::uint64_t MemoryAvailable();

    // Starts a run of `passCount` passes: the progress from 0 and the yields' countdown anew.
    void Begin(int passCount);
    // Joins the passes' threads, which serve every pass of a run.
    void EndThreads();

    // One unit of work done (a pixel, a compared pair). Counts down to the next call of the host;
    // inline so that a yield costs a decrement.
    void Yield()
    {
        if (--m_yieldCountdown == 0) [[unlikely]]
            AskHost();
    }
    // `count` units at once, for a pass that counts its work in portions: the host is asked at
    // the same ones as `count` single yields would ask it.
    void Yield(long long count)
    {
        if (count >= m_yieldCountdown) [[unlikely]]
            YieldToHost(count);
        else
            m_yieldCountdown -= static_cast<int>(count);
    }

    // A row pass, as every pass over rows makes it: `row(y, slot)` does row y and returns the
    // units of work it did. The rows go in chunks to the pass's threads; on the run's thread,
    // once a chunk is done and in the order of the chunks, `chunkDone(slot, first, end)` hears of
    // its rows first to end - 1 (when given), and then each row of it yields its units and
    // reports its line, Line(y, sweep.last), as a plain loop over the rows would. `slot` names
    // the chunk among those not yet reported: with `chunkDone` at most a few more than the
    // threads (a pass keeps its chunk's output in the slot until it is handed on), without it
    // one per chunk. So a pass gives the work of one row and nothing else.
    void ForRows(const RowSweep &sweep, const std::function<long long(int y, int slot)> &row,
                 const std::function<void(int slot, int first, int end)> &chunkDone = {});
    // A column pass: `down(first, last, rowBegin, rowEnd)` moves the sweep of columns first to
    // last from row rowBegin to rowEnd (each column keeping its own state, one unit of work a
    // column and row), and `finish(first, last)` ends those columns once they reached the last
    // row. Columns go in bands, each band cut into sub-bands for the threads and swept row by
    // row, since walking down one column strides through memory a row at a time; once a band is
    // done, each of its columns reports its line, Line(x, sweep.last), in order.
    void ForColumns(const ColumnSweep &sweep,
                    const std::function<void(int first, int last, int rowBegin, int rowEnd)> &down,
                    const std::function<void(int first, int last)> &finish);
    // Rows `from` to `to` - 1 of a pass over rows `last` + 1 rows done elsewhere (a decoder's):
    // each yields `unitsPerRow` and reports its line, as in ForRows.
    void RowsDone(int from, int to, int last, long long unitsPerRow);

    // Row or column `current` of a pass whose last one is `last` is done: UpdateProgress.
    void Line(int current, int last) { UpdateProgress(current, last); }
    // Moves the progress to the percent of the run that this line ends and tells the host; at a
    // pass's last line the pass's share is added to ProgressBase.
    void UpdateProgress(int current, int last);
    int PassCount() const { return m_passCount; }
    int ProgressBase() const { return m_progressBase; }

    // The host hears of each pass as it begins.
    void BeginPass(std::string_view name);

    // How many threads the passes may use (1: the run's own thread alone, the default), how many
    // pixels a pass must have for each thread it starts, and how many the picture must have for
    // any. The output, the progress calls and the yields are the same for any count.
    void SetThreads(int threads, long long pixelsPerThread = kPixelsPerThread,
                    long long fewestPixels = kFewestThreadedPixels);
    int Threads() const { return m_threads; }
    long long PixelsPerThread() const { return m_pixelsPerThread; }

    // Worker threads for a pass over `pixels` pixels in `chunks` chunks: none when one thread is
    // asked for or the pass is too small to gain from more.
    int WorkersFor(long long pixels, int chunks) const;
    // The same for a step that does about `work` units (a pixel's worth each) of a pass over a
    // picture of `picturePixels`: whether threads pay is the picture's size, how many the work's.
    int WorkersFor(long long work, int chunks, long long picturePixels) const;
    // Pixels per chunk of a pass: never more than one thread's share, so that tests that give a
    // thread a pixel or two also cut the passes into chunks of a row.
    long long ChunkPixels() const;
    // Rows per chunk of a row pass over rows `width` wide: about kChunkPixels pixels, so that the
    // run's thread hears of finished work, and yields, every few hundred microseconds.
    int RowsPerChunk(int width) const;
    // Runs `work` for chunks 0 to count - 1 on `workers` threads (none: on this thread), with at
    // most `ahead` chunks not yet reported, and report(chunk) here for each chunk in order once it
    // is done. `waiting`, when given, is called about every millisecond while a chunk is awaited.
    void RunChunks(int workers, int count, int ahead, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting = {});

private:
    // The host calls that `count` single yields would have made, the countdown at or below it.
    void YieldToHost(long long count);
    // Asks the host to process its events and starts the countdown anew.
    void AskHost();

    RunHost &m_host;
    int m_yieldInterval;
    int m_yieldCountdown;
    int m_passCount = 2;
    int m_progressBase = 0;
    int m_threads = 1;
    long long m_pixelsPerThread = kPixelsPerThread;
    long long m_fewestPixels = kFewestThreadedPixels;
    // Started by the first pass that uses threads; a run joins them as it ends.
    std::unique_ptr<WorkerPool> m_pool;
};

} // namespace tesselka
