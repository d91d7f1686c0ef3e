#pragma once

#include <string>

#include "ipcprotocol.h"

// A page's print: the user's key and the request text the fax service renders.
struct PrintRequest {
    std::string apiKey;
    std::string printCmd;

    IpcRequest ToWire() const;
    // The fields of a print record; the record must have passed ValidateRequest.
    static PrintRequest FromWire(const IpcRequest& request);
};
