#include "loopthread.h"

#include <utility>

CLoopThread::~CLoopThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CLoopThread::Start(std::function<void()> body)
{
    std::packaged_task<void()> task(std::move(body));
    m_ended = task.get_future();
    m_thread = std::thread(std::move(task));
}

bool CLoopThread::JoinUntil(std::chrono::steady_clock::time_point until)
{
    if (!m_thread.joinable())
        return true;
    if (m_ended.wait_until(until) != std::future_status::ready) {
        m_thread.detach();
        return false;
    }
    m_thread.join();
    return true;
}
