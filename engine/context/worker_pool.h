#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tesselka {

// Worker threads for the passes of a run. A pass cuts its lines into chunks 0 to count - 1 and
// hands them to the pool as one job; the workers do them, and the run's own thread, which alone
// calls the host, waits for them one by one in order and reports each as it comes. The workers
// never call the host. The threads start once and serve every pass of the run; destroying the
// pool joins them.
//
// Chunks are handed out in ascending order and at most `ahead` beyond the first one not yet
// released, so that a pass whose chunks hold text keeps only `ahead` of them in memory. A thread
// that cannot start is no failure: the pool goes on with those that did, and with none the
// waiting thread does each chunk itself as it asks for it.
class WorkerPool
{
public:
    // work(chunk, worker) does one chunk; `worker` (0 to Started() - 1, or 0 on the waiting
    // thread) names the thread doing it, so that the work can keep per-thread state. It may
    // throw; the exception reaches the waiting thread at its next WaitFor, and no more chunks of
    // the job are handed out.
    using Work = std::function<void(int chunk, int worker)>;

    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // How many threads started.
    int Started() const { return static_cast<int>(m_threads.size()); }

    // Starts a job of `count` chunks on the first `workers` threads (at most Started()).
    void Begin(int count, int ahead, int workers, Work work);
    // Waits until `chunk` of the job is done, at most `timeout`; returns whether it is done.
    // Rethrows the exception of a chunk that failed.
    bool WaitFor(int chunk, std::chrono::microseconds timeout);
    // The chunks before `chunk` are reported and their memory may be used again.
    void Release(int chunk);
    // Hands out no more chunks of the job and waits until no worker is inside one: a pass that
    // stops (the run was stopped, the file could not be written) leaves no work running.
    void End();

private:
    void Serve(int worker);
    bool MayTake(int worker) const
    {
        return m_active && worker < m_workers && m_next < m_count
            && m_next < m_released + m_ahead;
    }

    std::mutex m_mutex;
    std::condition_variable m_workReady; // a chunk of the job may be taken
    std::condition_variable m_idle;      // a job begins, or the threads must end
    std::condition_variable m_chunkDone; // a chunk is done, or a worker has left one
    bool m_quit = false;
    std::vector<std::thread> m_threads;

    // The job.
    bool m_active = false;
    int m_count = 0;
    int m_ahead = 1;
    int m_workers = 0;
    Work m_work;
    std::vector<char> m_done;
    int m_next = 0;
    int m_released = 0;
    int m_busy = 0; // workers inside a chunk
    std::exception_ptr m_failure;
};

} // namespace tesselka
