#pragma once

#include <string>

#include "jobobservation.h"
#include "printfailure.h"
#include "printrequest.h"

// One queue of the printing system (CUPS), reached through the scheduler named by the
// environment (CUPS_SERVER) or the system's settings. Used from one thread at a time:
// libcups keeps its connection per thread.
class CCupsQueue
{
public:
    explicit CCupsQueue(CPrintRequest request) : m_request(std::move(request)) {}

    struct Submission {
        int jobId = 0;           // 0 when the job was not taken
        PrintFailure failure = PrintFailure::NotSubmitted;
        std::string message;     // the scheduler's words, for the log
    };
    // Queues a PDF read from the open descriptor as one job with the request's options.
    Submission Submit(int pdf);

    // The job's state and the queue's; the printer behind the queue is probed now and
    // then while the job waits on a queue that looks working.
    CJobObservation Observe(int jobId, long long nowMs);

    // True when the scheduler cancelled the job.
    bool Cancel(int jobId, std::string& message);

    const std::string& Name() const { return m_request.queue; }

private:
    bool SendDocument(int jobId, int pdf, Submission& submission);
    void ReadJob(int jobId, CJobObservation& seen) const;
    void ReadQueue(CJobObservation& seen, std::string& deviceUri) const;
    void ProbeDevice(const std::string& deviceUri, long long nowMs, CJobObservation& seen);

    CPrintRequest m_request;
    long long m_nLastProbeMs = -1;
    bool m_bDeviceAnswered = true;
};
