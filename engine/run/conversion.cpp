#include "engine/run/conversion.h"

#include "engine/color_merge.h"
#include "engine/conversion_error.h"
#include "engine/exact_pass.h"
#include "engine/html/html_table.h"
#include "engine/output/html_file_writer.h"
#include "engine/output/output_path.h"
#include "engine/read_pixels.h"
#include "engine/run/run_host.h"
#include "engine/run/run_memory.h"
#include "engine/span_merge.h"

#include <algorithm>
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
        m_host.StartProgress();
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
// decoder writes the Color plane, composed as the options say; each RowsDone turns the transparent
// colour of the new rows, which hold their final colours, into transparent pixels, and makes the
// pass's yields and UpdateProgress calls for them, so that they come in the order and number that
// a sweep over the finished plane makes them.
class Conversion::ColorPlaneSink final : public PictureSink
{
public:
    explicit ColorPlaneSink(Conversion &run) : m_run(run) { }

    void Begin(int width, int height, std::size_t decoderBytes) override
    {
        m_begun = false;
        m_rows = 0;
        m_run.CreateRunState(width, height, decoderBytes);
        m_run.m_context.BeginPass(PassName(Pass::ReadPixels));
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
        if (m_run.m_options.transparentColor) {
            MarkTransparentColor(m_run.m_grid, from, rows, *m_run.m_options.transparentColor);
        }
        ReportRows(m_run.m_grid, from, rows, m_run.m_context);
    }
    PixelComposition Composition() const override { return m_run.m_options.composition; }

    bool Begun() const { return m_begun; }
    int Rows() const { return m_rows; }

private:
    Conversion &m_run;
    bool m_begun = false;
    int m_rows = 0;
};

Conversion::Conversion(RunHost &host, int yieldInterval)
    : m_host(host), m_context(host, yieldInterval)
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
        RunContext &context;
        ~PoolEnd() { context.EndThreads(); }
    } poolEnd{m_context};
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
    HtmlFileWriter page(outputPath, m_options.capitalLetters);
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
    HtmlFileWriter writer(page, m_options.capitalLetters);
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
    // ReadPixels was the decoder's, and the table is WritePage's: the passes between them.
    for (const Pass pass : m_plan) {
        if (pass != Pass::ReadPixels && pass != Pass::BuildHtmlTable)
            RunPass(pass);
    }
}

void Conversion::RunPass(Pass pass)
{
    m_context.BeginPass(PassName(pass));
    switch (pass) {
    case Pass::ReadPixels:
    case Pass::BuildHtmlTable:
        break; // never from here: ColorPlaneSink's and WritePage's
    case Pass::MergeColors:
        tesselka::MergeColors(m_grid, m_options.colorMerge, m_context,
                              m_options.KeepsTransparent());
        break;
    case Pass::MergeColspan:
        tesselka::MergeColspan(m_grid, m_options.mergeArea, m_context);
        break;
    case Pass::MergeRowspan:
        tesselka::MergeRowspan(m_grid, m_options.mergeArea, m_context);
        break;
    case Pass::MergeBothspanDown:
        tesselka::MergeBothspanDown(m_grid, m_options.mergeArea, m_context);
        break;
    case Pass::MergeBothspanAcross:
        tesselka::MergeBothspanAcross(m_grid, m_options.mergeArea, m_context);
        break;
    case Pass::TileExact:
        tesselka::TileExact(m_grid, m_context);
        break;
    }
}

void Conversion::WritePage(HtmlFileWriter &page)
{
    m_context.BeginPass(PassName(Pass::BuildHtmlTable));
    m_cellCount = tesselka::BuildHtmlTable(m_grid, m_options.table, page, m_context);
    page.Commit();
    m_bytesWritten = page.Bytes();
}

void Conversion::UseSettings(const ConversionSettings &settings)
{
    m_settings = settings;
    m_options = ReadRunOptions(m_settings);
    m_plan = PlanPasses(m_options);
    m_context.Begin(static_cast<int>(m_plan.size()));
}

void Conversion::CreateRunState(int width, int height, std::uint64_t decoderBytes)
{
    CheckPictureWidth(width);
    if (width < 1 || height < 1)
        throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture("it has no pixels"));
    if (height > INT_MAX - 11) // more lines than an int counts
        FailOutOfMemory(width, height);
    const std::uint64_t needed = RunStateBytes(width, height, m_options.exact) + decoderBytes;
    const std::uint64_t available = m_host.MemoryFor(needed);
    if (m_options.exact && needed > available)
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
    return tesselka::RunStateBytes(width, height, exact);
}

} // namespace tesselka
