#include "engine/context/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tesselka {

WorkerPool::WorkerPool(int threads)
{
    m_threads.reserve(static_cast<std::size_t>(std::max(threads, 0)));
    for (int t = 0; t < threads; ++t) {
        try {
            m_threads.emplace_back([this, t] { Serve(t); });
        } catch (const std::system_error &) {
            break; // the system has no thread to give: go on with those that started
        }
    }
}

WorkerPool::~WorkerPool()
{
    End();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_workReady.notify_all();
    m_idle.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkerPool::Begin(int count, int ahead, int workers, Work work)
{
    End();
    {
        const std::lock_guard lock(m_mutex);
        m_count = std::max(count, 0);
        m_ahead = std::max(ahead, 1);
        m_workers = std::clamp(workers, 0, Started());
        m_work = std::move(work);
        m_done.assign(static_cast<std::size_t>(m_count), 0);
        m_next = 0;
        m_released = 0;
        m_failure = nullptr;
        m_active = true;
    }
    m_workReady.notify_all();
    m_idle.notify_all();
}

bool WorkerPool::WaitFor(int chunk, std::chrono::microseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (m_workers == 0) {
        // No thread for the job: its chunks are done here, in order, as they are asked for.
        while (m_next <= chunk && m_next < m_count && m_next < m_released + m_ahead) {
            const int c = m_next++;
            lock.unlock();
            m_work(c, 0);
            lock.lock();
            m_done[static_cast<std::size_t>(c)] = 1;
        }
    } else {
        m_chunkDone.wait_for(lock, timeout, [&] {
            return m_failure != nullptr || m_done[static_cast<std::size_t>(chunk)] != 0;
        });
    }
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_done[static_cast<std::size_t>(chunk)] != 0;
}

void WorkerPool::Release(int chunk)
{
    {
        const std::lock_guard lock(m_mutex);
        m_released = std::max(m_released, chunk);
    }
    m_workReady.notify_one(); // one more chunk may be taken
}

void WorkerPool::End()
{
    std::unique_lock lock(m_mutex);
    m_active = false;
    m_chunkDone.wait(lock, [&] { return m_busy == 0; });
    m_work = nullptr;
}

void WorkerPool::Serve(int worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_quit)
            return;
        if (!MayTake(worker)) {
            // Threads of the job wait for a released chunk, the others for the next job: a
            // release then wakes one thread that can use it, not every thread of the pool (which,
            // once per chunk on a busy machine, cost more than the work).
            if (m_active && worker < m_workers)
                m_workReady.wait(lock);
            else
                m_idle.wait(lock);
            continue;
        }
        const int chunk = m_next++;
        ++m_busy;
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_work(chunk, worker);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        --m_busy;
        if (failure) {
            if (!m_failure)
                m_failure = failure;
            m_active = false; // no more chunks of this job
        } else {
            m_done[static_cast<std::size_t>(chunk)] = 1;
        }
        m_chunkDone.notify_one(); // only the run's thread waits for chunks
    }
}

} // namespace tesselka
