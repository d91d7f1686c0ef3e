#pragma once

#include <string>
#include <vector>

#include "scanstatus.h"

// SANE's own words for its status codes, as the worker hands them over when it starts: the
// agent's log reads like the worker's without the agent linking SANE. One table per process.
class CStatusTexts
{
public:
    static void Learn(const std::vector<std::string>& texts);
    // The worker's words, else a neutral one; the status never answered is named here.
    static std::string Text(ScanStatus status);
};

// Logs a command's outcome with the status's words and its code.
void LogScanStatus(int level, const char* call, ScanStatus status);
