#include "engine/run/run_context.h"

#include "engine/conversion_error.h"
#include "engine/run/run_host.h"
#include "engine/run/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>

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
