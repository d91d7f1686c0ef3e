#include "stoppedjobs.h"

void CStoppedJobs::Add(int connection, int jobId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_jobs.insert({connection, jobId}).second)
        return;
    m_order.push_back({connection, jobId});
    if (m_order.size() > kRemembered) {
        m_jobs.erase(m_order.front());
        m_order.pop_front();
    }
}

bool CStoppedJobs::Contains(int connection, int jobId) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_jobs.count({connection, jobId}) != 0;
}
