#pragma once

// What every exchange with the fax service shares: its bounds, the set-up of its SOAP
// context and the reading of the runtime's outcome.

#include <chrono>
#include <cstdint>
#include <string>

struct soap;

// Bounds for connecting and for silence while sending or receiving (seconds), and of
// whole exchanges: an upload may take `uploadBase` plus `uploadPerMiB` for every MiB
// begun, a print download `print`.
struct ServiceLimits {
    int connectTimeout = 30;
    int silenceTimeout = 120;
    std::chrono::milliseconds uploadBase = std::chrono::seconds(120);
    std::chrono::milliseconds uploadPerMiB = std::chrono::seconds(1);
    std::chrono::milliseconds print = std::chrono::seconds(300);

    std::chrono::milliseconds UploadDeadline(uint64_t fileSize) const;
};

// Time-outs, signal-free sends and, for https, server verification against the system
// trust store plus the configured certificate, for the endpoint's host. Returns the
// runtime's code.
int PrepareExchange(soap* context, const std::string& endpoint, const ServiceLimits& limits);

// The proxy's argument for the endpoint: null picks the one of the service description.
const char* EndpointOrDefault(const std::string& endpoint);

// The exchange's outcome from the runtime's code: a fault is logged, and an answer
// that came with an HTTP status other than 2xx is a failure whatever its body says
// (the runtime reads the body of a 400 or 500 answer like any other).
int ExchangeOutcome(soap* context, int code);
