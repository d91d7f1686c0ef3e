#pragma once

#include <sane/sane.h>

#include "workerpayload.h"

// The answer to a listing: the count, then name, vendor and model of each device, within the
// listing limits of the protocol whatever the backends report.
CWorkerPayload DeviceListing(const SANE_Device* const* devices);
