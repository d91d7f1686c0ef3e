#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

class QTimer;

// The one thread that talks to one SANE worker process (the session has one for scans, the
// directory one for listings). Backends are not safe to call from several threads, so every
// request for that worker runs on this thread's event loop, in the order it was queued.
// Results go back to the GUI thread tagged with the job they belong to; those of a job that
// is no longer current are dropped. The object itself lives on the GUI thread.
class CSaneWorker : public QObject
{
    Q_OBJECT

public:
    // A stop does not queue: the read loops check an abort flag between reads and
    // cancel the frame themselves, on this thread.
    enum class Request { List, Open, Preview, Scan, Close };
    using Task = std::function<void()>;

    // Starts the thread and waits until `connect` (run on it) has given SANE's version code.
    explicit CSaneWorker(std::function<int()> connect);
    ~CSaneWorker() override;

    // Runs what is still queued and ends the thread. The object stays
    // usable for the tasks still running until this returns.
    void Stop();
    // The same, but each time `grace` passes before the thread has finished, `overdue`
    // runs on this thread to cut short what the SANE thread waits for.
    void Stop(std::chrono::milliseconds grace, const std::function<void()>& overdue);

    // The SANE version code; 0 when SANE could not be initialised.
    int Version() const { return m_nVersion; }
    bool OnSaneThread() const { return QThread::currentThread() == &m_thread; }

    // Any thread. Open, preview and scan requests of a job that is no longer current when
    // their turn comes are skipped; listings and closes always run.
    void Post(Request request, int job, Task task);
    // Any thread: results of jobs other than this one are dropped from now on.
    void SetCurrentJob(int job) { m_nCurrentJob = job; }
    int CurrentJob() const { return m_nCurrentJob; }

    // SANE thread: `result` runs on the GUI thread if `job` is still current then.
    void Deliver(int job, Task result);
    // SANE thread: `result` runs on the GUI thread whatever job is current.
    void Deliver(Task result);

    // `task` runs on the SANE thread once its time has come, between requests; set once,
    // before the first ScheduleIdleTask.
    void SetIdleTask(Task task);
    // Any thread: the idle task is next due `delay` from now.
    void ScheduleIdleTask(std::chrono::milliseconds delay);

private:
    int m_nVersion = 0;
    std::atomic<int> m_nCurrentJob{0};
    QThread m_thread;
    // Lives on the SANE thread: the receiver of its requests and the owner of its timer.
    QObject* m_pLoop = nullptr;
    QTimer* m_pIdleTimer = nullptr;
    // SANE thread: the quit is under way.
    bool m_bQuitting = false;
};
