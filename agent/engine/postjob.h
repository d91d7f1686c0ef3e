#pragma once

#include <string>

#include "faxtype.h"

// One upload of a page file.
struct CPostJob {
    int jobId = 0;
    int connection = 0;
    std::string apiKey;
    int messageId = 0;
    FaxType faxType = FaxTypeGray;
    std::string filePath;
};
