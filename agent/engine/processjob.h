#pragma once

#include <string>

#include "faxtype.h"

// A saved page waiting for processing and upload.
struct CProcessJob {
    int jobId = 0;
    int connection = 0;
    std::string apiKey;
    int messageId = 0;
    FaxType faxType = FaxTypeGray;
    std::string filePath;
    int resolution = 0;
};
