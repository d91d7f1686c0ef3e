#pragma once

#include <deque>
#include <mutex>
#include <set>
#include <utility>

// The jobs the page stopped, each named by its connection and job id: job ids come
// from the pages, so two pages may use the same one, and a stop on one page must never
// drop another page's pages. Only the latest stops are kept, so that a page sending
// stops in a loop cannot grow the agent without bound.
class CStoppedJobs
{
public:
    static constexpr size_t kRemembered = 4096;

    void Add(int connection, int jobId);
    bool Contains(int connection, int jobId) const;

private:
    mutable std::mutex m_lock;
    std::set<std::pair<int, int>> m_jobs;
    std::deque<std::pair<int, int>> m_order;  // oldest first
};
