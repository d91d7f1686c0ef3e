#include "saneworker.h"

#include "zemkologger.h"

namespace {

const char* RequestName(CSaneWorker::Request request)
{
    switch (request) {
    case CSaneWorker::Request::List:
        return "list";
    case CSaneWorker::Request::Open:
        return "open";
    case CSaneWorker::Request::Preview:
        return "preview";
    case CSaneWorker::Request::Scan:
        return "scan";
    case CSaneWorker::Request::Close:
        return "close";
    }
    return "?";
}

// Requests that act for a job; the others tidy up or serve everyone.
bool BelongsToJob(CSaneWorker::Request request)
{
    return request == CSaneWorker::Request::Open || request == CSaneWorker::Request::Preview ||
           request == CSaneWorker::Request::Scan;
}

} // namespace

CSaneWorker::CSaneWorker(std::function<SANE_Int()> connect) : QObject(nullptr)
{
    std::promise<void> initialised;
    std::future<void> answered = initialised.get_future();
    m_thread = std::thread([this, &initialised, connect] { Run(&initialised, connect); });
    answered.wait();
}

CSaneWorker::~CSaneWorker()
{
    Stop();
}

void CSaneWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CSaneWorker::Stop(std::chrono::milliseconds grace, const std::function<void()>& overdue)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_bStop = true;
        m_wake.notify_all();
        while (!m_finished.wait_for(lock, grace, [this] { return m_bFinished; })) {
            lock.unlock();
            overdue();
            lock.lock();
        }
    }
    Stop();
}

void CSaneWorker::Post(Request request, int job, Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back({request, job, std::move(task)});
    }
    m_wake.notify_all();
}

void CSaneWorker::Deliver(int job, Task result)
{
    Deliver([this, job, result = std::move(result)] {
        if (job != m_nCurrentJob) {
            zmkLog(LogEvent, "Result of the ended job %i dropped", job);
            return;
        }
        result();
    });
}

void CSaneWorker::Deliver(Task result)
{
    QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
}

void CSaneWorker::SetIdleTask(Task task)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_idleTask = std::move(task);
}

void CSaneWorker::ScheduleIdleTask(std::chrono::milliseconds delay)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_idleDue = Clock::now() + delay;
    }
    m_wake.notify_all();
}

void CSaneWorker::Run(std::promise<void>* initialised, const std::function<SANE_Int()>& connect)
{
    m_nVersion = connect ? connect() : 0;
    initialised->set_value();
    Task task;
    while (NextTask(task)) {
        task();
        task = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bFinished = true;
    }
    m_finished.notify_all();
}

// Waits for the next request or the idle task's time; false once stopped with nothing queued.
bool CSaneWorker::NextTask(Task& task)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (!m_queue.empty()) {
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            if (BelongsToJob(entry.request) && entry.job != m_nCurrentJob) {
                zmkLog(LogEvent, "The %s request of the ended job %i skipped", RequestName(entry.request), entry.job);
                continue;
            }
            task = std::move(entry.task);
            return true;
        }
        if (m_bStop)
            return false;
        if (Clock::now() >= m_idleDue && m_idleTask) {
            m_idleDue = Clock::time_point::max();
            task = m_idleTask;
            return true;
        }
        if (m_idleDue == Clock::time_point::max())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_idleDue);
    }
}
