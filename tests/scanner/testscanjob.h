#pragma once

#include "scanjob.h"

// A scan request as a page's would arrive: key and message number follow from the job id.
CScanJob MakeJob(int jobId, FaxType faxType, int connection);
