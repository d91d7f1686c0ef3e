#pragma once

#include <string>

#include "wirecodes.h"

// A scan request handed to the scanner.
struct CScanJob {
    int jobId = 0;
    int connection = 0;
    std::string apiKey;
    int messageId = 0;
    FaxType faxType = FaxTypeGray;
};
