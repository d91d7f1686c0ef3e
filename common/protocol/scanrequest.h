#pragma once

#include <cstdint>
#include <string>

#include "ipcprotocol.h"

// A page's scan: the job's id, the user's key, the fax message the pages join and
// the kind of page.
struct ScanRequest {
    int32_t jobId = 0;
    std::string apiKey;
    int32_t messageId = 0;
    FaxType faxType = FaxType::Gray;

    IpcRequest ToWire() const;
    // The fields of a scan record; the record must have passed ValidateRequest.
    static ScanRequest FromWire(const IpcRequest& request);
};
