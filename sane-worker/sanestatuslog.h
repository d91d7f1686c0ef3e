#pragma once

#include <sane/sane.h>

// Logs a SANE call's outcome with SANE's own words for the status and its code.
void LogSaneStatus(int level, const char* call, SANE_Status status);
