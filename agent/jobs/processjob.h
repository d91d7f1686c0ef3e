#pragma once

#include <string>

#include "scanjob.h"

// A saved page waiting for processing and upload, on behalf of its scan job. A record
// without a file only ends its job: a document feeder learns that its stack is over
// after the last page has already gone to processing.
struct CProcessJob : CScanJob {
    std::string filePath;
    int resolution = 0;
    // The scanner has no further page for this job: its upload ends the job.
    bool lastPage = false;

    bool EndsJobOnly() const { return filePath.empty(); }
};
