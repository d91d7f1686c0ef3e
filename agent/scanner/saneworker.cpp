#include "saneworker.h"

#include <QTimer>
#include <algorithm>
#include <climits>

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

CSaneWorker::CSaneWorker(std::function<int()> connect) : QObject(nullptr)
{
    m_thread.setObjectName("SANE");
    m_pLoop = new QObject;
    m_pIdleTimer = new QTimer(m_pLoop);
    m_pIdleTimer->setSingleShot(true);
    m_pLoop->moveToThread(&m_thread);
    m_thread.start();
    // The version is known before anyone asks for it.
    QMetaObject::invokeMethod(
        m_pLoop, [this, connect] { m_nVersion = connect ? connect() : 0; }, Qt::BlockingQueuedConnection);
}

CSaneWorker::~CSaneWorker()
{
    Stop();
}

void CSaneWorker::Stop()
{
    Stop(std::chrono::milliseconds::max(), [] {});
}

void CSaneWorker::Stop(std::chrono::milliseconds grace, const std::function<void()>& overdue)
{
    if (!m_pLoop)
        return;
    // Behind everything queued so far; the timer is stopped on its own thread.
    QMetaObject::invokeMethod(
        m_pLoop,
        [this] {
            m_bQuitting = true;
            m_pIdleTimer->stop();
            m_thread.quit();
        },
        Qt::QueuedConnection);
    const unsigned long wait = grace == std::chrono::milliseconds::max() ? ULONG_MAX : (unsigned long)grace.count();
    while (!m_thread.wait(wait))
        overdue();
    delete m_pLoop;
    m_pLoop = nullptr;
}

void CSaneWorker::Post(Request request, int job, Task task)
{
    QMetaObject::invokeMethod(
        m_pLoop,
        [this, request, job, task = std::move(task)] {
            if (BelongsToJob(request) && job != m_nCurrentJob) {
                zmkLog(LogEvent, "The %s request of the ended job %i skipped", RequestName(request), job);
                return;
            }
            task();
        },
        Qt::QueuedConnection);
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
    QObject::connect(m_pIdleTimer, &QTimer::timeout, m_pLoop, std::move(task));
}

void CSaneWorker::ScheduleIdleTask(std::chrono::milliseconds delay)
{
    const int interval = int(std::min<std::chrono::milliseconds::rep>(delay.count(), INT_MAX));
    QMetaObject::invokeMethod(
        m_pLoop,
        [this, interval] {
            // The loop still runs what was posted with the quit; the timer stays stopped.
            if (!m_bQuitting)
                m_pIdleTimer->start(interval);
        },
        Qt::QueuedConnection);
}
