#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// A first-in first-out queue of job records with a lock of its own. The worker waits
// on it without polling, and the job it took stays "in hand" until it calls Finish,
// so a search sees a job from its push until its work is over.
template <typename Job>
class CJobQueue
{
public:
    void Push(const Job& job)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(job);
        }
        m_changed.notify_one();
    }

    // Waits for a job and moves the front one to `job`, which is then in hand;
    // false, at once, once the queue is closed.
    bool WaitAndTake(Job& job)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_bClosed || !m_jobs.empty(); });
        if (m_bClosed)
            return false;
        job = m_jobs.front();
        m_jobs.pop_front();
        m_inHand = job;
        return true;
    }

    // The job in hand is done.
    void Finish()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_inHand.reset();
    }

    // Wakes the waiting worker for good.
    void Close()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bClosed = true;
        }
        m_changed.notify_all();
    }

    // Searches the job in hand, then the queue from front to back.
    template <typename Predicate>
    bool Contains(Predicate predicate) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_inHand && predicate(*m_inHand))
            return true;
        for (const Job& job : m_jobs)
            if (predicate(job))
                return true;
        return false;
    }

    template <typename Predicate>
    bool InHand(Predicate predicate) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_inHand && predicate(*m_inHand);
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
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::optional<Job> m_inHand;
    bool m_bClosed = false;
};
