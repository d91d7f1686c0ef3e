#pragma once

#include <string>

#include "scanjob.h"

// One upload of a page file, on behalf of its scan job.
struct CPostJob : CScanJob {
    std::string filePath;
};
