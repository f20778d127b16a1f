#include "cli/memory_budget.h"

#include "engine/conversion_error.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tesselka {

namespace {

// How often a waiting run looks at the stop signal: well within the tenth of a second in which
// a stop must be seen.
constexpr std::chrono::milliseconds kStopCheck{20};

} // namespace

MemoryBudget::MemoryBudget(std::function<std::uint64_t()> measure) : m_measure(std::move(measure))
{ }

void MemoryBudget::Share::Join()
{
    if (!m_joined) {
        m_joined = true;
        ++m_budget.m_runs;
    }
}

void MemoryBudget::Share::Begin(const std::function<bool()> &stopped)
{
    std::unique_lock lock(m_budget.m_mutex);
    // Once memory has been short, one run at a time loads its picture and takes its memory: a
    // picture is memory that no run has taken, and several of them at once would fill what the
    // others wait for, or what the running ones were counted to have.
    while (m_budget.m_short && m_budget.m_loading > 0) {
        if (stopped())
            throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
        m_budget.m_changed.wait_for(lock, kStopCheck);
    }
    Join();
    m_loading = true;
    ++m_budget.m_loading;
}

void MemoryBudget::Share::Loaded(std::uint64_t bytes)
{
    const std::lock_guard lock(m_budget.m_mutex);
    Join();
    m_loaded += bytes;
    m_budget.m_loaded += bytes;
}

std::uint64_t MemoryBudget::Share::Take(std::uint64_t bytes, const std::function<bool()> &stopped)
{
    MemoryBudget &b = m_budget;
    std::unique_lock lock(b.m_mutex);
    Join();
    for (;;) {
        if (b.m_held == 0) {
            const std::uint64_t measured = b.m_measure();
            b.m_limit = measured > UINT64_MAX - b.m_loaded ? UINT64_MAX : measured + b.m_loaded;
        }
        const std::uint64_t inUse = b.m_held + b.m_loaded;
        if (inUse <= b.m_limit && bytes <= b.m_limit - inUse) {
            b.m_held += bytes;
            m_taken += bytes;
            if (std::exchange(m_loading, false)) {
                --b.m_loading;
                b.m_changed.notify_all();
            }
            return b.m_limit - inUse;
        }
        // Alone, the run would have the limit less its own picture. That is known once no other
        // run can change what the measure finds: none is there, or all of them wait here, their
        // pictures loaded, and none holds memory (a run that is still decoding its picture uses
        // memory that is counted nowhere yet).
        const std::uint64_t alone = b.m_limit - std::min(m_loaded, b.m_limit);
        const bool othersWait = b.m_held == 0 && b.m_waiting + 1 == b.m_runs && b.m_deferred == 0;
        if (bytes > alone && (b.m_runs == 1 || othersWait))
            return alone;
        if (othersWait) {
            // The others go on once its picture is freed, as its run ends, and it gives it back.
            m_deferred = true;
            ++b.m_deferred;
            throw Deferred{};
        }
        if (stopped())
            throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
        b.m_short = true;
        ++b.m_waiting;
        b.m_changed.wait_for(lock, kStopCheck);
        --b.m_waiting;
    }
}

void MemoryBudget::Share::GiveBack()
{
    {
        const std::lock_guard lock(m_budget.m_mutex);
        Leave();
    }
    m_budget.m_changed.notify_all();
}

void MemoryBudget::Share::Leave()
{
    if (!m_joined)
        return;
    m_budget.m_held -= std::exchange(m_taken, 0);
    m_budget.m_loaded -= std::exchange(m_loaded, 0);
    --m_budget.m_runs;
    m_joined = false;
    if (std::exchange(m_deferred, false))
        --m_budget.m_deferred;
    if (std::exchange(m_loading, false))
        --m_budget.m_loading;
}

} // namespace tesselka
