#include "testscanjob.h"

#include <string>

CScanJob MakeJob(int jobId, FaxType faxType, int connection)
{
    CScanJob job;
    job.jobId = jobId;
    job.connection = connection;
    job.apiKey = "key-" + std::to_string(jobId);
    job.messageId = 1000 + jobId;
    job.faxType = faxType;
    return job;
}
