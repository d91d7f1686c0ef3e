#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <sane/sane.h>
#include <thread>

// The one thread that talks to one SANE worker process (the scanner has one for scans and
// one for listings). Backends are not safe to call from several threads, so every request
// for that worker runs here, in the order it was queued. Results go back to the GUI thread tagged
// with the job they belong to; those of a job that is no longer current are dropped.
// The object itself lives on the GUI thread.
class CSaneWorker : public QObject
{
    Q_OBJECT

public:
    // A stop does not queue: the read loops check an abort flag between reads and
    // cancel the frame themselves, on this thread.
    enum class Request { List, Open, Preview, Scan, Close };
    using Task = std::function<void()>;

    // Starts the thread and waits until `connect` (run on it) has given SANE's version code.
    explicit CSaneWorker(std::function<SANE_Int()> connect);
    ~CSaneWorker() override;

    // Runs what is still queued and joins the thread. The object stays
    // usable for the tasks still running until this returns.
    void Stop();
    // The same, but each time `grace` passes before the thread has finished, `overdue`
    // runs on this thread to cut short what the SANE thread waits for.
    void Stop(std::chrono::milliseconds grace, const std::function<void()>& overdue);

    // The SANE version code; 0 when SANE could not be initialised.
    SANE_Int Version() const { return m_nVersion; }
    bool OnSaneThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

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

    // `task` runs on the SANE thread whenever the queue is empty and its time has come;
    // set once, before the first ScheduleIdleTask.
    void SetIdleTask(Task task);
    // Any thread: the idle task is next due `delay` from now.
    void ScheduleIdleTask(std::chrono::milliseconds delay);

private:
    struct Entry {
        Request request;
        int job;
        Task task;
    };
    using Clock = std::chrono::steady_clock;

    void Run(std::promise<void>* initialised, const std::function<SANE_Int()>& connect);
    bool NextTask(Task& task);

    SANE_Int m_nVersion = 0;
    std::atomic<int> m_nCurrentJob{0};
    Task m_idleTask;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    Clock::time_point m_idleDue = Clock::time_point::max();
    bool m_bStop = false;
    bool m_bFinished = false;
    std::condition_variable m_finished;
    std::thread m_thread;
};
