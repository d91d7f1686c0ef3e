#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// A process-wide thread that calls a function once a second while at least one
// user holds it. Used to reach the plug-in thread when the browser offers no
// timers: the function only asks the browser for an asynchronous call.
class CDeliveryTicker
{
public:
    using TickFunction = void (*)();

    // The first user starts the thread; later users share it.
    static void Acquire(TickFunction tick);
    // The last user stops the thread and waits for it to end.
    static void Release();

private:
    static void Run();

    static std::mutex m_usersLock;  // keeps a start and a stop from overlapping
    static std::mutex m_lock;
    static std::condition_variable m_wake;
    static std::thread m_thread;
    static int m_nUsers;
    static bool m_bStop;
    static TickFunction m_tick;
};
