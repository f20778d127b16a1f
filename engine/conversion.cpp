#include "engine/conversion.h"

#include "engine/conversion_error.h"
#include "engine/exact_tiling.h"
#include "engine/html_file_writer.h"
#include "engine/number_text.h"
#include "engine/output_path.h"
#include "engine/run_host.h"
#include "engine/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <string>
#include <system_error>

namespace tesselka {

namespace {

// Shows the progress panel for the length of a run and hides it on every way out, failures and
// cancellation included.
class ProgressPanelGuard
{
public:
    explicit ProgressPanelGuard(RunHost &host) : m_host(host)
    {
        m_host.SetProgressBarWidth(1);
        m_host.SetProgressText("処理中");
        m_host.ShowProgressPanel(true);
    }
    ~ProgressPanelGuard() { m_host.ShowProgressPanel(false); }
    ProgressPanelGuard(const ProgressPanelGuard &) = delete;
    ProgressPanelGuard &operator=(const ProgressPanelGuard &) = delete;

private:
    RunHost &m_host;
};

// Marks the engine busy for the length of a run.
class RunningFlag
{
public:
    explicit RunningFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag &) = delete;
    RunningFlag &operator=(const RunningFlag &) = delete;

private:
    bool &m_flag;
};

int CountPasses(const ConversionSettings &s)
{
    int count = 2; // ReadPixels and BuildHtmlTable
    if (TextValue(s.ColorMerge) > 0)
        ++count;
    if (s.Exact)
        return count + 1; // TileExact
    if (!s.NoColspan)
        ++count;
    if (!s.NoRowspan)
        ++count;
    if (!s.NoColspan && !s.NoRowspan && !s.NoBothspan)
        ++count;
    return count;
}

// Pixels per chunk where a pass touches the grid's pages first: 2 MB of the Color plane.
constexpr long long kFirstTouchPixels = 1 << 19;

bool SameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    // equivalent() needs both files to exist; the output usually does not yet.
    const auto left = std::filesystem::weakly_canonical(a, ec);
    if (ec)
        return a.lexically_normal() == b.lexically_normal();
    const auto right = std::filesystem::weakly_canonical(b, ec);
    if (ec)
        return a.lexically_normal() == b.lexically_normal();
    return left == right;
}

} // namespace

// ReadPixels as the decoder drives it: Begin creates the run state for the picture's size (the
// width and memory checks come first, the decoder's own bytes counted) and starts the pass; the
// decoder writes the Color plane; each RowsDone makes the pass's yields and UpdateProgress calls
// for the rows that are new, so that they come in the order and number that a sweep over the
// finished plane makes them.
class Conversion::ColorPlaneSink final : public PictureSink
{
public:
    explicit ColorPlaneSink(Conversion &run) : m_run(run) { }

    void Begin(int width, int height, std::size_t decoderBytes) override
    {
        m_begun = false;
        m_rows = 0;
        m_run.CreateRunState(width, height, decoderBytes);
        m_run.BeginPass("ReadPixels");
        m_begun = true;
    }
    std::uint32_t *Pixels() override
    {
        // The plane holds 32-bit words; the engine reads them signed, decoders write them unsigned.
        return reinterpret_cast<std::uint32_t *>(m_run.m_grid.ColorPlane());
    }
    void RowsDone(int rows) override
    {
        rows = std::min(rows, m_run.m_maxY + 1);
        if (!m_begun || rows <= m_rows)
            return;
        const int from = m_rows;
        m_rows = rows;
        m_run.ReportRows(from, rows);
    }

    bool Begun() const { return m_begun; }
    int Rows() const { return m_rows; }

private:
    Conversion &m_run;
    bool m_begun = false;
    int m_rows = 0;
};

Conversion::Conversion(RunHost &host, int yieldInterval)
    : m_host(host), m_yieldInterval(yieldInterval > 0 ? yieldInterval : 1),
      m_yieldCountdown(m_yieldInterval)
{ }

Conversion::~Conversion() = default;

void Conversion::RunConversion(const ConversionSettings &settings)
{
    if (settings.ImagePath.empty())
        return;
    RunConversion(settings, PathFromText(OutputPathFor(settings.ImagePath)));
}

void Conversion::RunConversion(const ConversionSettings &settings,
                               const std::filesystem::path &outputPath)
{
    // A handler that runs during a yield may press "Create" again; a second run would pull the
    // grid away from under the passes of the first, so it is ignored.
    if (settings.ImagePath.empty() || m_running)
        return;
    RunningFlag running(m_running);
    // The passes' threads end with the run, on every way out of it.
    struct PoolEnd
    {
        std::unique_ptr<WorkerPool> &pool;
        ~PoolEnd() { pool.reset(); }
    } poolEnd{m_pool};
    ProgressPanelGuard panel(m_host);
    UseSettings(settings);

    const std::filesystem::path imagePath = PathFromText(m_settings.ImagePath);
    if (SameFile(imagePath, outputPath)) {
        throw ConversionError(ErrorKind::OutputIsPicture,
                              "the HTML file " + TextFromPath(outputPath)
                                  + " would replace the picture itself");
    }

    PrepareTable();
    // The page's temporary copy, filled row by row as the table is built; it replaces the
    // output file only once complete.
    HtmlFileWriter page(outputPath, m_settings.CapitalLetters);
    WritePage(page);
}

void Conversion::RunConversion(const ConversionSettings &settings, ByteSink &page)
{
    if (settings.ImagePath.empty() || m_running)
        return;
    RunningFlag running(m_running);
    ProgressPanelGuard panel(m_host);
    UseSettings(settings);
    PrepareTable();
    HtmlFileWriter writer(page, m_settings.CapitalLetters);
    WritePage(writer);
}

void Conversion::PrepareTable()
{
    m_cellCount = 0;
    m_bytesWritten = 0;
    // The decoder writes the Color plane itself: no picture of its own is held beside the grid.
    ColorPlaneSink sink(*this);
    m_host.LoadPicture(PathFromText(m_settings.ImagePath), sink);
    if (!sink.Begun())
        throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture("it has no pixels"));
    if (sink.Rows() < m_maxY + 1) {
        throw ConversionError(ErrorKind::PictureUndecodable,
                              CannotReadPicture("the decoder ended before its last row"));
    }
    if (TextValue(m_settings.ColorMerge) > 0)
        MergeColors();

    const bool both = !m_settings.NoColspan && !m_settings.NoRowspan && !m_settings.NoBothspan;
    if (m_settings.Exact) {
        TileExact();
    } else if (m_settings.ColspanFirst) {
        if (!m_settings.NoColspan)
            MergeColspan();
        if (!m_settings.NoRowspan)
            MergeRowspan();
        if (both)
            MergeBothspanDown();
    } else {
        if (!m_settings.NoRowspan)
            MergeRowspan();
        if (!m_settings.NoColspan)
            MergeColspan();
        if (both)
            MergeBothspanAcross();
    }
}

void Conversion::WritePage(HtmlFileWriter &page)
{
    BuildHtmlTable(page);
    page.Commit();
    m_bytesWritten = page.Bytes();
}

void Conversion::UseSettings(const ConversionSettings &settings)
{
    m_settings = settings;
    m_progressBase = 0;
    m_passCount = CountPasses(m_settings);
    m_yieldCountdown = m_yieldInterval;
}

void Conversion::CreateRunState(int width, int height, std::uint64_t decoderBytes)
{
    CheckPictureWidth(width);
    if (width < 1 || height < 1)
        throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture("it has no pixels"));
    if (height > INT_MAX - 11) // more lines than an int counts
        FailOutOfMemory(width, height);
    const std::uint64_t needed = RunStateBytes(width, height, m_settings.Exact) + decoderBytes;
    const std::uint64_t available = m_host.MemoryFor(needed);
    if (m_settings.Exact && needed > available)
        FailExactOutOfMemory(width, height, needed, true);
    CheckPictureFits(needed, available, width, height);

    // The old state goes first, so that two grids never take memory at once; nothing reads it
    // between runs.
    m_grid = PixelGrid{};
    m_lines = HtmlLines{};
    m_maxX = -1;
    m_maxY = -1;
    try {
        m_grid = PixelGrid(width, height);
        m_lines = HtmlLines(height - 1);
    } catch (const std::bad_alloc &) {
        m_grid = PixelGrid{};
        m_lines = HtmlLines{};
        FailOutOfMemory(width, height);
    }
    m_maxX = static_cast<std::int16_t>(width - 1);
    m_maxY = height - 1;
}

std::uint64_t Conversion::RunStateBytes(int width, int height, bool exact)
{
    // The grid and the table pass's buffer for one row (at most about 300 bytes a cell); the page
    // itself goes to its file row by row and is never held whole, nor are the lines. The exact
    // tiling's corners and chords are gone before the table pass starts, but live with the grid:
    // what they take depends on the pixels, and the tiling asks for it once it has counted them
    // (TilingObserver::Reserve), so here only what it takes whatever the pixels.
    const auto w = static_cast<std::uint64_t>(width);
    return PixelGrid::BytesFor(width, height) + w * 300
        + (exact ? ExactTilingLeastBytes(width, height) : 0);
}

void Conversion::SetThreads(int threads, long long pixelsPerThread, long long fewestPixels)
{
    m_threads = std::max(threads, 1);
    m_pixelsPerThread = std::max(pixelsPerThread, 1LL);
    m_fewestPixels = fewestPixels;
}

int Conversion::WorkersFor(long long pixels, int chunks) const
{
    return WorkersFor(pixels, chunks, pixels);
}

int Conversion::WorkersFor(long long work, int chunks, long long picturePixels) const
{
    if (picturePixels < m_fewestPixels)
        return 0;
    const long long workers = std::min<long long>({m_threads, work / m_pixelsPerThread, chunks});
    return workers >= 2 ? static_cast<int>(workers) : 0;
}

long long Conversion::ChunkPixels() const
{
    // Never more than one thread's share, so that tests that give a thread a pixel or two also cut
    // the passes into chunks of a row.
    return std::min(kChunkPixels, m_pixelsPerThread);
}

int Conversion::RowsPerChunk() const
{
    return static_cast<int>(std::max<long long>(1, ChunkPixels() / (m_maxX + 1)));
}

void Conversion::RunChunks(int workers, int count, int ahead,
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

void Conversion::ReadPixels()
{
    BeginPass("ReadPixels");
    const int rows = m_maxY + 1;
    const std::ptrdiff_t width = m_grid.Width();
    // Chunks of 2 MB of the Color plane when threads share the pass: each thread then faults in
    // huge pages of its own (see PixelGrid) instead of waiting on the one its neighbour clears.
    // Writing the span planes' zeros here as well, so that no later pass faults, was measured
    // and dropped: the picture is still held here, so it raised the peak of a 100 megapixel
    // picture from 1.19 to 1.58 GB, and with huge pages the later passes fault rarely anyway.
    const int threads = WorkersFor(static_cast<long long>(width) * rows, rows);
    const int perChunk = threads == 0
        ? RowsPerChunk()
        : static_cast<int>(
            std::max<long long>(1, std::min(kFirstTouchPixels, m_pixelsPerThread) / width));
    const int chunks = (rows + perChunk - 1) / perChunk;
    const int workers = threads == 0 ? 0 : WorkersFor(static_cast<long long>(width) * rows, chunks);
    std::int32_t *color = m_grid.ColorPlane();
    const Picture &picture = m_picture;
    RunChunks(
        workers, chunks, chunks,
        [&](int chunk, int) {
            const int first = chunk * perChunk;
            const int last = std::min(rows, first + perChunk);
            for (int y = first; y < last; ++y) {
                const std::uint32_t *in = picture.pixels + y * picture.stride;
                std::int32_t *out = color + y * width;
                // One loop per order, so that no pixel pays for a branch on it.
                if (picture.order == PixelOrder::Color) {
                    for (std::ptrdiff_t x = 0; x < width; ++x)
                        out[x]
                            = static_cast<std::int32_t>(Picture::ColorOf(in[x], PixelOrder::Color));
                } else {
                    for (std::ptrdiff_t x = 0; x < width; ++x)
                        out[x]
                            = static_cast<std::int32_t>(Picture::ColorOf(in[x], PixelOrder::Rgb32));
                }
            }
        },
        [&](int chunk) { ReportRows(chunk * perChunk, std::min(rows, (chunk + 1) * perChunk)); });
}

void Conversion::ReportRows(int from, int to)
{
    const std::ptrdiff_t width = m_grid.Width();
    for (int y = from; y < to; ++y) {
        AddYields(width); // one per pixel
        UpdateProgress(y, m_maxY);
    }
}

void Conversion::YieldToHost()
{
    m_yieldCountdown = m_yieldInterval;
    if (!m_host.ProcessEvents())
        throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
}

void Conversion::YieldToHost(long long count)
{
    count -= m_yieldCountdown;
    YieldToHost();
    for (; count >= m_yieldInterval; count -= m_yieldInterval)
        YieldToHost();
    m_yieldCountdown -= static_cast<int>(count);
}

void Conversion::AddYields(long long count)
{
    while (count >= m_yieldCountdown) {
        count -= m_yieldCountdown;
        YieldToHost(); // starts the countdown anew
    }
    m_yieldCountdown -= static_cast<int>(count);
}

void Conversion::BeginPass(const char *name)
{
    m_host.PassStarted(name);
}

} // namespace tesselka
