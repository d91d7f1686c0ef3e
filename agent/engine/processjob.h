#pragma once

#include <string>

#include "faxtype.h"

// A saved page waiting for processing and upload. A record without a file only
// ends its job: a document feeder learns that its stack is over after the last
// page has already gone to processing.
struct CProcessJob {
    int jobId = 0;
    int connection = 0;
    std::string apiKey;
    int messageId = 0;
    FaxType faxType = FaxTypeGray;
    std::string filePath;
    int resolution = 0;
    // The scanner has no further page for this job: its upload ends the job.
    bool lastPage = false;

    bool EndsJobOnly() const { return filePath.empty(); }
};
