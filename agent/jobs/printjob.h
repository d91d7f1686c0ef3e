#pragma once

#include <string>

// A print request; print jobs carry no job id (always 0).
struct CPrintJob {
    int jobId = 0;
    int connection = 0;
    std::string apiKey;
    std::string printingRequest;
};
