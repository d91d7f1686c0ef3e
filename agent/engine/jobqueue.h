#pragma once

#include <deque>
#include <mutex>

// A first-in first-out queue of job records with a lock of its own: every push,
// front copy with its removal and search excludes the others.
template <typename Job>
class CJobQueue
{
public:
    void Push(const Job& job)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.push_back(job);
    }

    // Moves the front job to `job`; false when the queue is empty.
    bool TakeFront(Job& job)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_jobs.empty())
            return false;
        job = m_jobs.front();
        m_jobs.pop_front();
        return true;
    }

    // Searches from front to back.
    template <typename Predicate>
    bool Contains(Predicate predicate) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Job& job : m_jobs)
            if (predicate(job))
                return true;
        return false;
    }

    // Takes out every job that matches and returns them in queue order.
    template <typename Predicate>
    std::deque<Job> RemoveIf(Predicate predicate)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::deque<Job> removed;
        std::deque<Job> kept;
        for (Job& job : m_jobs)
            (predicate(job) ? removed : kept).push_back(std::move(job));
        m_jobs.swap(kept);
        return removed;
    }

private:
    mutable std::mutex m_lock;
    std::deque<Job> m_jobs;
};
