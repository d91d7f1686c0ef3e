#pragma once

#include <atomic>

#include "deviceconfig.h"

namespace zemkotest {

// Sleeps for the fault's time; for ever when it has none. A timed hang ends early once
// `cancelled` (when given) is set, as a slow feed does on a stop; one for ever never does.
void Hang(const Fault& fault, const std::atomic<bool>* cancelled);

// Ends the process with SIGSEGV, past any handler the program or a sanitizer installed.
[[noreturn]] void Crash();

// Acts on the device's hang, crash and failure for this stage, in that order; the
// failure's status, or SANE_STATUS_GOOD.
SANE_Status ActOnFaults(const DeviceConfig& device, Stage stage, int frame, const std::atomic<bool>* cancelled);

} // namespace zemkotest
