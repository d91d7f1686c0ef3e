#pragma once

#include <string>

// The fax service's settings in the agent's settings store, read afresh on each call.
class CServiceSettings
{
public:
    // "service-url": the endpoint; empty means the default of the service description.
    static std::string ServiceUrl();
    // "service-ca-file": one more trusted certificate (PEM) for https endpoints; may be empty.
    static std::string ServiceCaFile();
    // Logs at level 2 when the endpoint is plain http, for the agent's start-up.
    static void WarnWhenUnencrypted();
};
