#pragma once

#include <string>

// What the printing system tells about one job and its queue at one moment.
struct CJobObservation {
    enum class Job {
        Waiting,     // pending or being processed
        Held,        // held or stopped: it does not go on by itself
        Completed,
        Cancelled,
        Aborted,
        Missing,     // the system no longer knows the job
        Unanswered,  // the system could not be asked
    };

    Job job = Job::Unanswered;
    // The queue is stopped (or paused, offline, shut down): its jobs wait.
    bool queueStopped = false;
    // The printer behind the queue does not take a connection.
    bool deviceUnreachable = false;
    // The system's own words on the job or queue, for the log.
    std::string message;
};
