#include "loopthread.h"

#include <utility>

CLoopThread::~CLoopThread()
{
    Join();
}

void CLoopThread::Start(std::function<void()> body)
{
    m_thread = std::thread(std::move(body));
}

void CLoopThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
