#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tesselka {

// The memory that the runs of one tesselka-cli command share when several go at once (-j). Each
// run takes what it needs before it allocates its grid, and a run whose need is not free waits
// until the runs that hold memory give theirs back, rather than fail: only a need larger than
// what the process may use alone fails. What the process may use is measured whenever no run
// holds any, with the pictures that runs have loaded (which the measure finds in use) added back;
// the runs' memory thus counts once, by what they took and loaded, and not again in what the
// system reports free while they run. Safe from several threads.
class MemoryBudget
{
public:
    // `measure` tells what the process may use now (AvailableMemoryBytes in the program).
    explicit MemoryBudget(std::function<std::uint64_t()> measure);

    // Thrown by Share::Take when every run that has loaded a picture waits for memory that the
    // others' pictures fill, and none holds any to give back: this run ends, which frees its
    // picture, gives its share back (GiveBack) and starts again, so that the others can go on.
    struct Deferred
    { };

    // One run's part: what it has loaded and taken. Used by the run's own thread.
    class Share
    {
    public:
        explicit Share(MemoryBudget &budget) : m_budget(budget) { }
        ~Share() { GiveBack(); }
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;

        // The run begins to load its picture: until it takes its memory, what it uses is not
        // known, so no other run fails for lack of memory meanwhile. Once a run has had to wait
        // for memory, waits until no other run is between Begin and a Take that took; throws
        // ConversionError Cancelled as Take does.
        void Begin(const std::function<bool()> &stopped);
        // The run's picture, `bytes` of it, is in memory now.
        void Loaded(std::uint64_t bytes);
        // Takes `bytes` for the run once they fit beside what the runs hold and have loaded,
        // waiting for others to give theirs back. Returns the bytes the run may take: at least
        // `bytes` exactly when it took them; when they would not fit even with the process to
        // this run alone (once that is known: see Take's comments), what the run would have
        // then, and nothing is taken. `stopped` is asked
        // every few milliseconds while it waits; when it returns true, throws ConversionError
        // Cancelled ("the conversion was stopped"). Throws Deferred as said there.
        std::uint64_t Take(std::uint64_t bytes, const std::function<bool()> &stopped);
        // Gives back all the run loaded and took, once its memory is freed.
        void GiveBack();

    private:
        // Counts the run in, or out with all it holds; with the budget's mutex held.
        void Join();
        void Leave();

        MemoryBudget &m_budget;
        bool m_joined = false;   // counted among the runs that hold or have loaded memory
        bool m_deferred = false; // Take threw Deferred; the run ends and gives its memory back
        bool m_loading = false;  // between Begin and a Take that took
        std::uint64_t m_loaded = 0;
        std::uint64_t m_taken = 0;
    };

private:
    std::function<std::uint64_t()> m_measure;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_limit = 0;  // what the process may use, measured when no run held any
    std::uint64_t m_held = 0;   // what the runs took and have not given back
    std::uint64_t m_loaded = 0; // the pictures the runs have loaded and not given back
    int m_runs = 0;             // the runs that hold or have loaded memory
    int m_waiting = 0;          // those of them that wait in Take
    int m_deferred = 0;         // those of them that end to start again, not given back yet
    int m_loading = 0;          // those of them between Begin and a Take that took
    bool m_short = false;       // a run has had to wait for memory
};

} // namespace tesselka
