#include "engine/run/conversion.h"

#include "engine/budget/budget_tiling.h"
#include "engine/context/run_host.h"
#include "engine/conversion_error.h"
#include "engine/html/html_table.h"
#include "engine/output/html_file_writer.h"
#include "engine/output/output_path.h"
#include "engine/passes/read_pixels.h"
#include "engine/run/page_settings.h"
#include "engine/run/run_memory.h"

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

// Ends the passes' threads with the run, on every way out of it.
class PoolEnd
{
public:
    explicit PoolEnd(RunContext &context) : m_context(context) { }
    ~PoolEnd() { m_context.EndThreads(); }
    PoolEnd(const PoolEnd &) = delete;
    PoolEnd &operator=(const PoolEnd &) = delete;

private:
    RunContext &m_context;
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
    PoolEnd poolEnd(m_context);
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
    WriteHtmlFile(page);
}

void Conversion::RunConversion(const ConversionSettings &settings, ByteSink &page)
{
    if (settings.ImagePath.empty() || m_running)
        return;
    RunningFlag running(m_running);
    PoolEnd poolEnd(m_context);
    ProgressPanelGuard panel(m_host);
    UseSettings(settings);
    PrepareTable();
    HtmlFileWriter writer(page, m_options.capitalLetters);
    WriteHtmlFile(writer);
}

void Conversion::PrepareTable()
{
    m_cellCount = 0;
    m_bytesWritten = 0;
    m_budget = BudgetOutcome{};
    // The decoder writes the Color plane itself: no picture of its own is held beside the grid.
    ReadPixelsOptions read{m_options.composition, m_options.transparentColor};
    ReadPixels reader(m_grid, read, m_context, [this](int width, int height, std::size_t bytes) {
        CreateRunState(width, height, bytes);
    });
    m_host.LoadPicture(PathFromText(m_settings.ImagePath), reader);
    if (!reader.Begun())
        throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture("it has no pixels"));
    if (reader.Rows() < m_maxY + 1) {
        throw ConversionError(ErrorKind::PictureUndecodable,
                              CannotReadPicture("the decoder ended before its last row"));
    }
    for (const PlannedPass &pass : m_plan.between) {
        m_context.BeginPass(pass.name);
        pass.run(m_grid, m_context);
    }
}

void Conversion::WriteHtmlFile(HtmlFileWriter &page)
{
    m_context.BeginPass("BuildHtmlTable");
    // A lossy table's grid is one of blocks, each cell the size of a block of pixels.
    TableOptions table = m_options.table;
    table.cellWidth *= m_budget.blockWidth;
    table.cellHeight *= m_budget.blockHeight;
    const std::optional<PageOptions> document = PageOptionsOf(m_settings);
    if (document)
        page.PutVerbatim(PageStart(*document));
    m_cellCount = tesselka::BuildHtmlTable(m_grid, table, page, m_context);
    if (document)
        page.PutVerbatim(PageEnd());
    page.Commit();
    m_bytesWritten = page.Bytes();
}

void Conversion::UseSettings(const ConversionSettings &settings)
{
    m_settings = settings;
    m_options = ReadRunOptions(m_settings);
    m_plan = PlanPasses(m_options, &m_budget);
    m_context.Begin(m_plan.Count());
}

void Conversion::CreateRunState(int width, int height, std::uint64_t decoderBytes)
{
    CheckPictureWidth(width);
    if (width < 1 || height < 1)
        throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture("it has no pixels"));
    if (height > INT_MAX - 11) // more table lines than an int counts
        FailOutOfMemory(width, height);
    // The budget tiling's sums of blocks; its exact try asks for what it needs as it goes, and
    // goes lossy when that does not fit.
    const std::uint64_t budget
        = m_options.maxBytes > 0 ? BudgetTilingBytes(width, height, m_options.KeepsTransparent()) : 0;
    const std::uint64_t needed
        = RunStateBytes(width, height, m_options.exact) + budget + decoderBytes;
    const std::uint64_t available = m_host.MemoryFor(needed);
    if (m_options.exact && needed > available)
        FailExactOutOfMemory(width, height, needed, true);
    CheckPictureFits(needed, available, width, height);

    // The old state goes first, so that two grids never take memory at once; nothing reads it
    // between runs.
    m_grid = PixelGrid{};
    m_maxX = -1;
    m_maxY = -1;
    try {
        m_grid = PixelGrid(width, height);
    } catch (const std::bad_alloc &) {
        m_grid = PixelGrid{};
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
