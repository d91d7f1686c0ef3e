/*
 * Counts its users and runs one thread for all of them: Acquire starts it, Release stops it, and
 * Run waits on m_wake so that a stop cuts the one-second pause short.
 */
#include "deliveryticker.h"

#include <chrono>

#include "zemkologger.h"

std::mutex CDeliveryTicker::m_usersLock;
std::mutex CDeliveryTicker::m_lock;
std::condition_variable CDeliveryTicker::m_wake;
std::thread CDeliveryTicker::m_thread;
int CDeliveryTicker::m_nUsers = 0;
bool CDeliveryTicker::m_bStop = false;
CDeliveryTicker::TickFunction CDeliveryTicker::m_tick = nullptr;

void CDeliveryTicker::Acquire(TickFunction tick)
{
    std::lock_guard<std::mutex> users(m_usersLock);
    std::lock_guard<std::mutex> guard(m_lock);
    // While the thread runs, a later user's tick is ignored; the first one stays.
    if (m_nUsers++ > 0)
        return;
    zmkLog(4, "CDeliveryTicker start");
    m_tick = tick;
    m_bStop = false;
    m_thread = std::thread(Run);
}

void CDeliveryTicker::Release()
{
    std::lock_guard<std::mutex> users(m_usersLock);
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_nUsers == 0 || --m_nUsers > 0)
            return;
        m_bStop = true;
        // Moved out so that the join happens without m_lock, which Run needs to see m_bStop and
        // return.
        finished = std::move(m_thread);
    }
    m_wake.notify_all();
    if (finished.joinable())
        finished.join();
    zmkLog(4, "CDeliveryTicker stopped");
}

void CDeliveryTicker::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_wake.wait_for(lock, std::chrono::seconds(1), [] { return m_bStop; }))
            return;
        TickFunction tick = m_tick;
        // The tick runs unlocked, so it does not hold up m_lock.
        lock.unlock();
        tick();
        lock.lock();
    }
}
