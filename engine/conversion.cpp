#include "engine/conversion.h"

#include "engine/conversion_error.h"
#include "engine/html_file_writer.h"
#include "engine/number_text.h"
#include "engine/output_path.h"
#include "engine/run_host.h"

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
    : m_host(host), m_yieldInterval(yieldInterval > 0 ? yieldInterval : 1),
      m_yieldCountdown(m_yieldInterval)
{ }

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
    Picture picture = m_host.LoadPicture(PathFromText(m_settings.ImagePath));
    CreateRunState(picture.width, picture.height);
    m_picture = std::move(picture);
    m_cellCount = 0;
    m_bytesWritten = 0;

    ReadPixels();
    m_picture = Picture{}; // the Color plane is the only copy the later passes need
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

void Conversion::CreateRunState(int width, int height)
{
    CheckPictureWidth(width);
    if (width < 1 || height < 1)
        throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture("it has no pixels"));
    if (height > INT_MAX - 11) // more lines than an int counts
        FailOutOfMemory(width, height);
    CheckPictureFits(RunStateBytes(width, height), m_host.MemoryAvailable(), width, height);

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

std::uint64_t Conversion::RunStateBytes(int width, int height)
{
    // The grid and the table pass's buffer for one row (at most about 300 bytes a cell); the page
    // itself goes to its file row by row and is never held whole, nor are the lines.
    const auto w = static_cast<std::uint64_t>(width);
    return PixelGrid::BytesFor(width, height) + w * 300;
}

void Conversion::ReadPixels()
{
    BeginPass("ReadPixels");
    for (int y = 0; y <= m_maxY; ++y) {
        for (int x = 0; x <= m_maxX; ++x) {
            m_grid.Color(x, y) = static_cast<std::int32_t>(m_picture.ColorAt(x, y));
            Yield();
        }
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

void Conversion::BeginPass(const char *name)
{
    m_host.PassStarted(name);
}

} // namespace tesselka
