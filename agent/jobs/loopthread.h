#pragma once

#include <functional>
#include <thread>

// A worker thread that its owner waits for.
class CLoopThread
{
public:
    CLoopThread() = default;
    CLoopThread(const CLoopThread&) = delete;
    CLoopThread& operator=(const CLoopThread&) = delete;
    // Joins a thread that was never waited for.
    ~CLoopThread();

    void Start(std::function<void()> body);
    void Join();

private:
    std::thread m_thread;
};
