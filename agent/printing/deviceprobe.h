#pragma once

#include <string>

// Whether the network printer behind a queue's device URI takes a connection within
// `timeoutMs`. Device URIs that name no network endpoint (USB, drivers' own schemes)
// cannot be probed and count as answering: the scheduler's own state speaks for them.
bool DeviceAnswers(const std::string& deviceUri, int timeoutMs);
