#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "printfailure.h"
#include "printrequest.h"
#include "wirecodes.h"
#include "workfolder.h"

class CCupsQueue;

// One print job through the printing system, on a thread of its own: submits the
// rendered document (and deletes it), then follows the job until the system reports
// it completed (state 3), refused, cancelled, aborted or lost (PrinterFailed with a
// description), or held for the whole hold period, when the job is cancelled so that
// it never prints later. Each outcome is reported exactly once.
class CCupsJobRunner
{
public:
    using Report = std::function<void(PrintState state, const std::wstring& description)>;

    struct Timing {
        long long holdMs = 60000;  // how long a job may stay held before it is given up
        int pollMs = 250;
        // ZEMKO_PRINT_HOLD_MS overrides the hold period (tests use short ones).
        static Timing FromEnvironment();
    };

    CCupsJobRunner(CPrintRequest request, CWorkFolder folder, std::string document, Timing timing, Report report);
    // Stops following (the job stays with the system) and waits for the thread.
    ~CCupsJobRunner();
    CCupsJobRunner(const CCupsJobRunner&) = delete;
    CCupsJobRunner& operator=(const CCupsJobRunner&) = delete;

    bool Finished() const { return m_bFinished; }

private:
    void Run();
    int Submit(CCupsQueue& queue);
    void Follow(CCupsQueue& queue, int jobId);
    void GiveUp(CCupsQueue& queue, int jobId, PrintFailure failure, const std::string& message);
    void Fail(PrintFailure failure);
    // Waits one poll interval; false when the runner is being stopped.
    bool Pause();

    const CPrintRequest m_request;
    const CWorkFolder m_folder;
    const std::string m_document;
    const Timing m_timing;
    const Report m_report;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::atomic<bool> m_bFinished{false};
    std::thread m_thread;
};
