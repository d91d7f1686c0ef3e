#pragma once

#include <string>

#include "scanjob.h"

// A saved page waiting for processing and upload, on behalf of its scan job.
struct CProcessJob : CScanJob {
    std::string filePath;
    int resolution = 0;
};
