#pragma once

#include "engine/context/run_context.h"
#include "engine/passes/budget_pass.h"
#include "engine/picture_limits.h"
#include "engine/pixel_grid.h"
#include "engine/run/pass_plan.h"
#include "engine/run/run_options.h"
#include "engine/settings/conversion_settings.h"

#include <cstdint>
#include <filesystem>

namespace tesselka {

class ByteSink;
class HtmlFileWriter;
class RunHost;

// One conversion engine: the run state of the program (the grid and its sizes), the run's context
// (yields, progress, threads) and the run, which reads the settings into RunOptions once, plans
// its passes from them (PlanPasses) and runs them, each a unit of its own over the grid. The
// table is streamed into the page as it is built, so no lines of it are held.
// The window keeps one for the whole program; the command line makes one per picture. Not
// thread-safe; one run at a time.
class Conversion
{
public:
    // `yieldInterval` as for RunContext.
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
    // into chunks of a row. The output, the progress calls and the yields are the same for any
    // count: the extra threads only work on the grid and the table's text, and the run's own thread
    // makes every call of the host, in the order one thread makes them.
    void SetThreads(int threads, long long pixelsPerThread = kPixelsPerThread,
                    long long fewestPixels = kFewestThreadedPixels)
    {
        m_context.SetThreads(threads, pixelsPerThread, fewestPixels);
    }
    int Threads() const { return m_context.Threads(); }

    // Replaces the run state with a grid of all 0 for a picture of this size, whose decoder holds
    // `decoderBytes` of its own besides: the run's first step once the decoder knows the
    // picture's size. Throws
    // ConversionError (PictureTooWide, OutOfMemory: more than the host's MemoryAvailable(), or the
    // allocation failed); the state is then empty.
    void CreateRunState(int width, int height, std::uint64_t decoderBytes = 0);
    // The bytes a run allocates for a picture of this size, as CreateRunState checks them; with
    // `exact`, what the exact tiling takes whatever the pixels too (it asks for the rest once it
    // has counted its corners and chords, and the run refuses then what does not fit).
    static std::uint64_t RunStateBytes(int width, int height, bool exact = false);

    // The run state as the last run left it, for the hosts and the tests to read; the passes
    // themselves are units of their own (passes/, html/html_table.h) that tests and benchmarks
    // drive without a run.
    const ConversionSettings &Settings() const { return m_settings; }
    const RunOptions &Options() const { return m_options; }
    const PixelGrid &Grid() const { return m_grid; }
    std::int16_t MaxX() const { return m_maxX; }
    int MaxY() const { return m_maxY; }
    int PassCount() const { return m_context.PassCount(); }
    int ProgressBase() const { return m_context.ProgressBase(); }

    // What the last completed run produced: cells in the table and bytes in the file, and with a
    // byte budget whether the table gave up exactness and how close it came (BudgetOutcome).
    long long CellCount() const { return m_cellCount; }
    long long BytesWritten() const { return m_bytesWritten; }
    const BudgetOutcome &Budget() const { return m_budget; }

private:
    // Takes the run's settings, reads them into Options() and plans the passes; PassCount follows
    // from the plan and ProgressBase starts at 0.
    void UseSettings(const ConversionSettings &settings);
    // The run up to the table: ReadPixels (the decoder, which creates the run state) and the
    // planned passes between it and the table.
    void PrepareTable();
    // WriteHtmlFile: BuildHtmlTable into `page` row by row, then the page committed (synced and
    // put in place of the output file, or ended on its stream).
    void WriteHtmlFile(HtmlFileWriter &page);

    RunHost &m_host;
    RunContext m_context;

    ConversionSettings m_settings;
    RunOptions m_options;
    PassPlan m_plan;
    PixelGrid m_grid;
    std::int16_t m_maxX = -1;
    int m_maxY = -1;
    long long m_cellCount = 0;
    long long m_bytesWritten = 0;
    BudgetOutcome m_budget;
    bool m_running = false;
};

} // namespace tesselka
