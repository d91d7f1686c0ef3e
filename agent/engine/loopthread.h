#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// A worker thread whose owner waits for its end with a time limit.
class CLoopThread
{
public:
    CLoopThread() = default;
    CLoopThread(const CLoopThread&) = delete;
    CLoopThread& operator=(const CLoopThread&) = delete;
    // Joins a thread that was never waited for.
    ~CLoopThread();

    void Start(std::function<void()> body);

    // Waits until the thread has ended or the time is up. A thread still running
    // then is left to end on its own; returns whether it ended.
    bool JoinUntil(std::chrono::steady_clock::time_point until);

private:
    std::thread m_thread;
    std::future<void> m_ended;
};
