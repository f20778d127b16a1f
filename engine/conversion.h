#pragma once

#include "engine/conversion_settings.h"
#include "engine/html_lines.h"
#include "engine/picture.h"
#include "engine/picture_limits.h"
#include "engine/pixel_grid.h"
#include "engine/span_limits.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace tesselka {

class ByteSink;
class HtmlFileWriter;
class LineSink;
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

// One conversion engine: the run state of the program (the grid, the lines, the sizes and the
// progress counters) and the run with its passes. The window keeps one for the whole program; the
// command line makes one per picture. Not thread-safe; one run at a time.
class Conversion
{
public:
    // `yieldInterval` is how many yields pass between two calls of host.ProcessEvents(); tests use
    // 1 to see every yield.
    explicit Conversion(RunHost &host, int yieldInterval = kYieldInterval);
    ~Conversion();
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    // Converts the picture at settings.ImagePath into the HTML file at OutputPathFor(ImagePath),
    // or at `outputPath` in the second form. An empty ImagePath does nothing at all. The progress
    // panel is shown during the run and hidden on every way out. Throws ConversionError when the
    // picture cannot be loaded or is too large, the output would replace the picture, or the file
    // cannot be written; an existing output file is then left as it was. A call made while a run
    // is under way (from a handler during a yield) is ignored.
    void RunConversion(const ConversionSettings &settings);
    void RunConversion(const ConversionSettings &settings, const std::filesystem::path &outputPath);
    // The same run with the page's bytes handed to `page` as they are made, for a stream that no
    // path names (standard output). Every check that can refuse the picture comes before the
    // first byte; a failure of `page` itself is thrown as it arises.
    void RunConversion(const ConversionSettings &settings, ByteSink &page);

    // How many threads the passes may use (1: the run's own thread alone, the default), how
    // many pixels a pass must have for each thread it starts, and how many the picture must have
    // for any; tests give 1 and 1 to put threads on tiny pictures, which also cuts the passes
    // into chunks of a row. The output, the progress calls and the yields are the same for any count:
    // the extra threads only work on the grid and the table's text, and the run's own thread
    // makes every call of the host, in the order one thread makes them.
    void SetThreads(int threads, long long pixelsPerThread = kPixelsPerThread,
                    long long fewestPixels = kFewestThreadedPixels);
    int Threads() const { return m_threads; }

    // The steps of a run, public so that tests can drive them one at a time.
    // Takes the run's options and sets PassCount for them and ProgressBase to 0.
    void UseSettings(const ConversionSettings &settings);
    // Replaces the run state with a grid of all 0 and MaxY + 11 empty lines (which take no memory
    // until written) for a picture of this size, whose decoder holds `decoderBytes` of its own
    // besides. Throws ConversionError (PictureTooWide, OutOfMemory: more than the host's
    // MemoryAvailable(), or the allocation failed); the state is then empty.
    void CreateRunState(int width, int height, std::uint64_t decoderBytes = 0);
    // The bytes a run allocates for a picture of this size, as CreateRunState checks them; with
    // `exact`, what the exact tiling takes whatever the pixels too (it asks for the rest once it
    // has counted its corners and chords, and the run refuses then what does not fit).
    static std::uint64_t RunStateBytes(int width, int height, bool exact = false);

    // The passes. Each sweeps the grid once, yields after every pixel (every compared pair in the
    // span merges) and calls UpdateProgress after every row or column.
    // A run's ReadPixels is the decoder's: it writes the Color plane through the run's
    // PictureSink while RunHost::LoadPicture decodes, and the sink reports each row done with the
    // pass's yields and UpdateProgress. This one copies the picture given with SetPicture into the
    // Color plane with the same calls, for tests and benchmarks.
    void ReadPixels();
    void MergeColors();
    void MergeColspan();
    void MergeRowspan();
    void MergeBothspanDown();
    void MergeBothspanAcross();
    // Instead of the four merges: the cells of the exact tiling (engine/exact_tiling.h), one pass
    // that yields about once per pixel of its sweeps and moves the progress over two sweeps of
    // the rows. Throws ConversionError (OutOfMemory) when its corners and chords do not fit.
    void TileExact();
    // Hands the table's lines to `sink` row by row as they are built. A run hands them to the
    // page's temporary file, so that the page is never held in memory whole and Lines() stay
    // empty. Without a sink the lines go into Lines(), for WriteHtmlFile.
    void BuildHtmlTable(LineSink &sink);
    void BuildHtmlTable();

    // Writes the non-empty lines, each followed by CR LF (small letters unless CapitalLetters),
    // through a temporary file in the same folder that replaces `path` only when complete. Throws
    // ConversionError (OutputNotWritable); no temporary file is left then.
    void WriteHtmlFile(const std::filesystem::path &path);

    // Moves the progress text and bar for the row or column `current` of a pass whose last one
    // is `last`; at the last one the pass's share is added to ProgressBase.
    void UpdateProgress(int current, int last);

    // The run state.
    const ConversionSettings &Settings() const { return m_settings; }
    PixelGrid &Grid() { return m_grid; }
    const PixelGrid &Grid() const { return m_grid; }
    HtmlLines &Lines() { return m_lines; }
    const HtmlLines &Lines() const { return m_lines; }
    std::int16_t MaxX() const { return m_maxX; }
    int MaxY() const { return m_maxY; }
    int PassCount() const { return m_passCount; }
    int ProgressBase() const { return m_progressBase; }
    // The picture that ReadPixels reads; the run drops it once the Color plane holds it.
    void SetPicture(Picture picture) { m_picture = std::move(picture); }

    // What the last completed run produced: cells in the table and bytes in the file.
    long long CellCount() const { return m_cellCount; }
    long long BytesWritten() const { return m_bytesWritten; }

private:
    // Counts down to the next call of the host; inline so that a yield costs a decrement.
    void Yield()
    {
        if (--m_yieldCountdown == 0) [[unlikely]]
            YieldToHost();
    }
    // `count` yields at once, for a pass that counts its work in portions.
    void Yield(long long count)
    {
        if (count >= m_yieldCountdown) [[unlikely]]
            YieldToHost(count);
        else
            m_yieldCountdown -= static_cast<int>(count);
    }
    void YieldToHost();
    // The host calls that `count` single yields would have made.
    void YieldToHost(long long count);
    // As many yields as `count` calls of Yield(), the host asked at the same ones.
    void AddYields(long long count);
    void BeginPass(const char *name);
    // ReadPixels' yields and UpdateProgress for rows `from` to `to` - 1 of the Color plane.
    void ReportRows(int from, int to);
    class ColorPlaneSink;
    // The run up to the table: loads the picture, creates the run state and merges.
    void PrepareTable();
    // Builds the table into `page` and commits it.
    void WritePage(HtmlFileWriter &page);

    // Worker threads for a pass over `pixels` pixels in `chunks` chunks: none when one thread is
    // asked for or the pass is too small to gain from more.
    int WorkersFor(long long pixels, int chunks) const;
    // The same for a step that does about `work` units (a pixel's worth each) of a pass over a
    // picture of `picturePixels`: whether threads pay is the picture's size, how many the work's.
    int WorkersFor(long long work, int chunks, long long picturePixels) const;
    long long ChunkPixels() const;
    // Rows per chunk of a row pass: about kChunkPixels pixels, so that the run's thread hears of
    // finished work, and yields, every few hundred microseconds.
    int RowsPerChunk() const;
    // Runs `work` for chunks 0 to count - 1 on `workers` threads (none: on this thread), with at
    // most `ahead` chunks not yet reported, and report(chunk) here for each chunk in order once it
    // is done. `waiting`, when given, is called about every millisecond while a chunk is awaited.
    void RunChunks(int workers, int count, int ahead, const std::function<void(int, int)> &work,
                   const std::function<void(int)> &report,
                   const std::function<void()> &waiting = {});

    // The sweep that the four span merges share. Across finds runs along rows and writes ColSpan,
    // reading RowSpan; Down finds runs along columns and writes RowSpan, reading ColSpan. A pair
    // of one colour merges when the plane it reads holds 0 in both cells (BothZero: the single
    // passes) or the same mark in both (Equal: the joint passes).
    enum class RunDirection { Across, Down };
    enum class MarkTest { BothZero, Equal };
    template<RunDirection direction, MarkTest test>
    void MergeRuns();

    RunHost &m_host;
    int m_yieldInterval;
    int m_yieldCountdown;
    int m_threads = 1;
    long long m_pixelsPerThread = kPixelsPerThread;
    long long m_fewestPixels = kFewestThreadedPixels;
    // Started by the first pass that uses threads; a run joins them as it ends.
    std::unique_ptr<WorkerPool> m_pool;

    ConversionSettings m_settings;
    Picture m_picture;
    PixelGrid m_grid;
    HtmlLines m_lines;
    std::int16_t m_maxX = -1;
    int m_maxY = -1;
    int m_passCount = 2;
    int m_progressBase = 0;
    long long m_cellCount = 0;
    long long m_bytesWritten = 0;
    bool m_running = false;
};

} // namespace tesselka
