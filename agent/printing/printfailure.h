#pragma once

#include <string>

// Why a print through the printing system did not end as printed. Each has the text
// the page shows the user and a short English cause for the log.
enum class PrintFailure {
    NotRendered,       // the sheets could not be written for the queue
    NotAccepting,      // the queue refuses new jobs
    NoSuchQueue,
    SystemUnreachable, // the print scheduler does not answer
    NotSubmitted,      // the scheduler turned the job or its document down
    CancelledOutside,  // someone else cancelled the job
    Aborted,           // the system gave the job up
    Missing,           // the job vanished from the system
    QueueStopped,      // held too long behind a stopped queue, then cancelled
    PrinterUnreachable,// held too long for a printer that does not answer, then cancelled
};

// The text for the page, naming the queue.
std::wstring PrintFailureDescription(PrintFailure failure, const std::string& queue);
const char* PrintFailureCause(PrintFailure failure);
