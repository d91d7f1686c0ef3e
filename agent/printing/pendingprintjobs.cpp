/*
 * A first-in, first-out queue under one mutex: Take moves the oldest job out whole, so the lock is
 * never held while that job is printed.
 */
#include "pendingprintjobs.h"

#include <utility>

void CPendingPrintJobs::Add(int connection, std::queue<std::string> files)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_jobs.push_back({connection, std::move(files)});
}

bool CPendingPrintJobs::Take(int& connection, std::queue<std::string>& files)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_jobs.empty())
        return false;
    connection = m_jobs.front().connection;
    files = std::move(m_jobs.front().files);
    m_jobs.pop_front();
    return true;
}
